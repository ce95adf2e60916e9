// What the compositor tells the show: its globals, the outputs and their
// places, the surfaces' sizes, frame callbacks and input.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/saver/wayland_show_state.h"

namespace lv {
namespace {

using State = WaylandShow::State;

// The kernel's codes of the keys and buttons the show names.
constexpr uint32_t kEvdevEscape = 1;
constexpr uint32_t kButtonLeft = 0x110, kButtonRight = 0x111, kButtonMiddle = 0x112;

// ---- outputs -------------------------------------------------------------

void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {
  // The sizes in the event are the panel's physical measure and are dropped; only its place is
  // kept.
  auto* o = static_cast<Output*>(data);
  o->geometryX = x;
  o->geometryY = y;
}
// An output may announce several modes, and only the one flagged current is kept. Its size is in
// hardware pixels, so Configured divides it by the scale before using it as a surface size.
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->modeWidth = width;
    o->modeHeight = height;
  }
}
// Ends a batch of wl_output events, so the mode and scale are known by the time the first one
// makes the surface. Later ones find the surface there and only lay out again. If MakeSurface had
// to return without one, the next done tries again.
void OutputDone(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  o->described = true;
  if (o->surface == nullptr && !o->closed) o->state->MakeSurface(*o);
  o->state->Relayout();
}
// Takes effect at the wl_output.done that follows, where Relayout runs. The floor of 1 keeps a
// zero or negative factor out of later divisions.
void OutputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); }
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}
// libwayland aborts when an event arrives whose handler is null, so the events of no interest
// still get empty functions. The same holds for the other listeners here.
const wl_output_listener kOutputListener = {
    .geometry = OutputGeometry,
    .mode = OutputMode,
    .done = OutputDone,
    .scale = OutputScale,
    .name = OutputName,
    .description = OutputDescription,
};

// The flag is needed because 0,0 is a real place in the layout and cannot stand for "not told
// yet".
void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->logicalX = x;
  o->logicalY = y;
  o->haveLogical = true;
}
void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* o = static_cast<Output*>(data);
  o->logicalWidth = width;
  o->logicalHeight = height;
}
// At version 3 of xdg-output the closing event is wl_output.done instead, and OutputDone lays out
// there.
void XdgOutputDone(void*, zxdg_output_v1*) {}
void XdgOutputName(void*, zxdg_output_v1*, const char*) {}
void XdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position = LogicalPosition,
    .logical_size = LogicalSize,
    .done = XdgOutputDone,
    .name = XdgOutputName,
    .description = XdgOutputDescription,
};

// The scale comes in 120ths: 180 means 1.5. The cap of 1920 is a scale of 16, and it also makes
// the cast to a signed number certain to fit.
void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto* o = static_cast<Output*>(data);
  o->fractional = static_cast<int32_t>(std::min<uint32_t>(scale, 16 * 120));
  o->state->Relayout();
}
const wp_fractional_scale_v1_listener kFractionalListener = {.preferred_scale = PreferredScale};

// ---- surface roles -------------------------------------------------------

void Configured(Output& o, uint32_t width, uint32_t height) {
  // A compositor sends 0 for a side it leaves to the client, and a value too large for int32_t
  // turns negative and is treated alike. Without a logical size, a 3840x2160 mode at scale 2 gives
  // 1920x1080.
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // A size left to us is the output's.
  if (w <= 0) w = o.logicalWidth > 0 ? o.logicalWidth : o.modeWidth / std::max(1, o.scale);
  if (h <= 0) h = o.logicalHeight > 0 ? o.logicalHeight : o.modeHeight / std::max(1, o.scale);
  o.width = w;
  o.height = h;
  // With no size from either source the surface stays unconfigured, and Alive keeps answering
  // false for it until a later configure brings one.
  o.configured = w > 0 && h > 0;
  o.state->Relayout();
}

// Layer-shell sends the size and the serial in one event, so both are handled at once. The
// acknowledgement has to reach the compositor before the commit that answers this configure, hence
// it goes first.
void LayerConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  Configured(*static_cast<Output*>(data), width, height);
}
// The output itself remains in the list, as its monitor may still be there. The closed flag is
// what stops OutputDone from giving it a new surface, and it makes Alive false so that the layout
// can go on without it.
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* o = static_cast<Output*>(data);
  o->closed = true;
  o->state->DropSurface(*o);
  o->state->Relayout();
}
const zwlr_layer_surface_v1_listener kLayerListener = {.configure = LayerConfigure, .closed = LayerClosed};

// The size was left in width and height by ToplevelConfigure; this event only says that the batch
// is complete. Negative values become 0, which Configured replaces by the output's size before
// writing the result back into the same fields.
void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  auto* o = static_cast<Output*>(data);
  Configured(*o, static_cast<uint32_t>(std::max(0, o->width)), static_cast<uint32_t>(std::max(0, o->height)));
}
const xdg_surface_listener kXdgSurfaceListener = {.configure = XdgSurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* o = static_cast<Output*>(data);
  // Taken at the xdg_surface.configure that follows.
  o->width = width;
  o->height = height;
}
// Only queued: unlike LayerClosed, nothing is torn down here, and the surface stays until the
// reader of the events acts.
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Output*>(data)->state->Push(HostEventKind::CloseRequest); }
// The shell is bound at version 2 at most, while this event came with version 4 and
// wm_capabilities with version 5, so neither is expected.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {
    .configure = ToplevelConfigure,
    .close = ToplevelClose,
    .configure_bounds = ToplevelBounds,
    .wm_capabilities = ToplevelCapabilities,
};

// A client that leaves pings unanswered may be treated as hung by the compositor.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {.ping = Ping};

// A callback fires once, so its object is destroyed and the pointer cleared, which lets
// RequestFrame ask for another. Its return also proves that the compositor is showing the output
// again, so a hidden mark is lifted and the mapped state worked out anew.
void FrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* o = static_cast<Output*>(data);
  wl_callback_destroy(callback);
  o->frame = nullptr;
  if (o->hidden) {
    o->hidden = false;
    o->state->UpdateMapped();
  }
}
const wl_callback_listener kFrameListener = {.done = FrameDone};

// ---- input ---------------------------------------------------------------

// A new keymap is a new keyboard taking over the seat (a virtual one, or a
// second one plugged in): what was held on the old one does not hold its
// codes down on this one.
void KeyboardKeymap(void* data, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
  // The descriptor is ours once the event is delivered, and each new keymap would leak one if it
  // stayed open. The map itself is not needed, since keys are told apart by their codes alone.
  close(fd);
  static_cast<State*>(data)->heldKeys.clear();
}
void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
  auto* s = static_cast<State*>(data);
  if (!s->Owner(surface)) return;
  ++s->focused;
  // Keys already down when the keyboard comes are no presses in the show.
  s->heldKeys.clear();
  // The array's size is in bytes: 8 bytes are two key codes.
  const auto* key = static_cast<const uint32_t*>(keys->data);
  for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) s->heldKeys.push_back(key[i]);
}
// Focus moving between two of our outputs counts down here and up again in KeyboardEnter. The test
// for zero keeps the count from going negative after SeatCapabilities has reset it.
void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
  auto* s = static_cast<State*>(data);
  if (s->Owner(surface) && s->focused > 0) --s->focused;
}
// Reports presses, except of keys that were down on entry. With code 28 held as the show starts,
// its presses are ignored until a release takes it off the list; the next press is then reported
// as 36. Keys pressed later are not added to the list.
void KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
  auto* s = static_cast<State*>(data);
  const auto held = std::find(s->heldKeys.begin(), s->heldKeys.end(), key);
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
    if (held != s->heldKeys.end()) s->heldKeys.erase(held);
    return;
  }
  if (held != s->heldKeys.end()) return;
  // X's key codes are the kernel's plus 8; Escape as the loop names it.
  s->Push(HostEventKind::KeyDown, key == kEvdevEscape ? kKeyEscape : key + 8);
}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// Wayland leaves key repeat to the client and none is made here, so a key held down gives a single
// KeyDown.
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {
    .keymap = KeyboardKeymap,
    .enter = KeyboardEnter,
    .leave = KeyboardLeave,
    .key = KeyboardKey,
    .modifiers = KeyboardModifiers,
    .repeat_info = KeyboardRepeat,
};

// The cursor is undefined each time the pointer enters a surface, so it has to be hidden again on
// every enter, with that enter's serial. A null surface means no cursor image.
void PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
  // No cursor over the full screen.
  if (static_cast<State*>(data)->layer == WaylandLayer::Overlay) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
// A run of motions becomes one queued event, which carries no position; otherwise a fast mouse
// would fill the queue between two reads. Motion, button, motion still gives three events in their
// order.
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {
  auto* s = static_cast<State*>(data);
  if (s->events.empty() || s->events.back().kind != HostEventKind::MouseMove) s->Push(HostEventKind::MouseMove);
}
void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  // The first three follow X's numbering, where the middle button is 2 and the right one 3, though
  // the kernel's codes order them differently. Every other button is reported as 4.
  const uint64_t code = button == kButtonLeft ? 1 : button == kButtonMiddle ? 2 : button == kButtonRight ? 3 : 4;
  static_cast<State*>(data)->Push(HostEventKind::ButtonDown, code);
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// Came with version 8 of the seat, which is bound at 5 at most.
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener = {
    .enter = PointerEnter,
    .leave = PointerLeave,
    .motion = PointerMotion,
    .button = PointerButton,
    .axis = PointerAxis,
    .frame = PointerFrame,
    .axis_source = PointerAxisSource,
    .axis_stop = PointerAxisStop,
    .axis_discrete = PointerAxisDiscrete,
    .axis_value120 = PointerAxisValue120,
};

// Each finger put down counts as a press of the left button, so the reader of the events needs no
// case for touch.
void TouchDown(void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t, wl_fixed_t) {
  static_cast<State*>(data)->Push(HostEventKind::ButtonDown, 1);
}
void TouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
void TouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void TouchFrame(void*, wl_touch*) {}
void TouchCancel(void*, wl_touch*) {}
void TouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void TouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}
const wl_touch_listener kTouchListener = {
    .down = TouchDown,
    .up = TouchUp,
    .motion = TouchMotion,
    .frame = TouchFrame,
    .cancel = TouchCancel,
    .shape = TouchShape,
    .orientation = TouchOrientation,
};

// Devices come and go with the seat's capabilities: a keyboard that goes
// leaves its object inert, and the next one needs a new object.
void SeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  // The event gives the whole set of capabilities each time, so it is compared with the objects
  // already held, and only a difference makes or releases one.
  auto* s = static_cast<State*>(data);
  const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER,
             touch = caps & WL_SEAT_CAPABILITY_TOUCH;
  if (keyboard && !s->keyboard) {
    s->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s->keyboard, &kKeyboardListener, s);
  } else if (!keyboard && s->keyboard) {
    wl_keyboard_release(s->keyboard);
    s->keyboard = nullptr;
    // No leave event can come through the released object, so the focus and the held keys are
    // reset here. Otherwise the show would believe it still had a keyboard.
    s->focused = 0;
    s->heldKeys.clear();
  }
  if (pointer && !s->pointer) {
    s->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s->pointer, &kPointerListener, s);
  } else if (!pointer && s->pointer) {
    wl_pointer_release(s->pointer);
    s->pointer = nullptr;
  }
  if (touch && !s->touch) {
    s->touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(s->touch, &kTouchListener, s);
  } else if (!touch && s->touch) {
    wl_touch_release(s->touch);
    s->touch = nullptr;
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {.capabilities = SeatCapabilities, .name = SeatName};

// ---- registry ------------------------------------------------------------

void AddXdgOutput(State& s, Output& o) {
  // Globals come in no fixed order, so this is called both when an output arrives and, for the
  // outputs already known, when the manager does. The second test keeps an output from getting two
  // objects.
  if (!s.outputManager || o.xdgOutput) return;
  o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(s.outputManager, o.output);
  zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener, &o);
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* s = static_cast<State*>(data);
  // Binds the lower of the offered version and the highest one handled here. Asking for more than
  // is offered is a protocol error, and more than is handled could bring unknown events. An offer
  // of 3 with a highest of 4 binds 3.
  const auto bind = [&](const wl_interface* type, uint32_t highest) {
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  // A compositor global below version 4 is passed over, and MakeSurface then makes nothing.
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    s->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    // Settled as the global arrives, so xdgOnly must be set before the registry's events are
    // dispatched.
    s->useLayerShell = !s->xdgOnly;
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    s->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(s->wmBase, &kWmBaseListener, s);
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    s->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    s->fractionalManager =
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    s->outputManager = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    for (auto& o : s->outputs) AddXdgOutput(*s, *o);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat && s->layer == WaylandLayer::Overlay) {
    // Only the first seat is taken, and none for the background, which therefore gets no keyboard,
    // pointer or touch object at all.
    s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(s->seat, &kSeatListener, s);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    // Version 2 is required because it brought wl_output.done, on which the surface is made.
    auto o = std::make_unique<Output>();
    o->state = s;
    o->name = name;
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    // The listeners keep the Output's bare address. It holds when the list grows, because the list
    // moves only the owning pointers.
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    AddXdgOutput(*s, *o);
    s->outputs.push_back(std::move(o));
  }
}

// Called for any global that goes, but only outputs are looked for; another name matches nothing.
// DropOutput runs while the Output still exists, and Relayout after it has left the list, so that
// the scene no longer counts it. The loop ends there, as erasing has shifted the indexes.
void GlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* s = static_cast<State*>(data);
  for (size_t i = 0; i < s->outputs.size(); ++i) {
    if (s->outputs[i]->name != name) continue;
    s->DropOutput(*s->outputs[i]);
    s->outputs.erase(s->outputs.begin() + static_cast<std::ptrdiff_t>(i));
    s->Relayout();
    return;
  }
}


}  // namespace

const wl_registry_listener kShowRegistryListener = {.global = Global, .global_remove = GlobalRemove};

// Gives the output a surface with its role and starts the exchange that ends in Configured.
// Without the needed globals, surface stays null. At the start the order of globals does not
// matter: an output's done answers a bind, which the compositor handles only after announcing the
// globals it had.
void WaylandShow::State::MakeSurface(Output& o) {
  if (!compositor || (!useLayerShell && !wmBase)) return;
  o.surface = wl_compositor_create_surface(compositor);
  // A fractional scale needs a viewport to say the buffer's logical size.
  if (fractionalManager && viewporter) {
    o.viewport = wp_viewporter_get_viewport(viewporter, o.surface);
    o.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager, o.surface);
    wp_fractional_scale_v1_add_listener(o.fractionalScale, &kFractionalListener, &o);
  }
  if (useLayerShell) {
    const uint32_t layerId =
        layer == WaylandLayer::Background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
    o.layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell, o.surface, o.output, layerId, "lumivanta");
    zwlr_layer_surface_v1_add_listener(o.layerSurface, &kLayerListener, &o);
    zwlr_layer_surface_v1_set_anchor(o.layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero leaves both sides to the compositor, which is allowed only with opposite edges
    // anchored, as they are above. The configure event then brings the size.
    zwlr_layer_surface_v1_set_size(o.layerSurface, 0, 0);
    // Over (or under) panels too, moving for nobody's room.
    zwlr_layer_surface_v1_set_exclusive_zone(o.layerSurface, -1);
    // Exclusive brings the keyboard to the full screen without a click; the background refuses it,
    // so typing stays with the windows above.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        o.layerSurface, layer == WaylandLayer::Overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                                       : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    o.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, o.surface);
    xdg_surface_add_listener(o.xdgSurface, &kXdgSurfaceListener, &o);
    o.toplevel = xdg_surface_get_toplevel(o.xdgSurface);
    xdg_toplevel_add_listener(o.toplevel, &kToplevelListener, &o);
    xdg_toplevel_set_title(o.toplevel, "Screen Saver");
    xdg_toplevel_set_app_id(o.toplevel, "lumivanta");
    // Asked before the first commit, so that the first configure can already carry the full-screen
    // size.
    xdg_toplevel_set_fullscreen(o.toplevel, o.output);
  }
  if (layer == WaylandLayer::Background) {
    // Input passes through to the desktop below: an empty input region.
    wl_region* none = wl_compositor_create_region(compositor);
    // A null region would mean the whole surface takes input, so a real but empty one is needed.
    // The surface copies it, and it can be destroyed at once.
    wl_surface_set_input_region(o.surface, none);
    wl_region_destroy(none);
  }
  // This first commit must have no buffer: it asks for the configure, and attaching one before
  // that is acknowledged is a protocol error.
  wl_surface_commit(o.surface);
}

void WaylandShow::State::RequestFrame(Output& o) {
  // One callback at a time. A repeated call leaves frameSince alone, so the wait is measured from
  // the first request.
  if (o.frame) return;
  // The request belongs to the surface's next commit and must be made before it.
  o.frame = wl_surface_frame(o.surface);
  wl_callback_add_listener(o.frame, &kFrameListener, &o);
  o.frameSince = NowMs();
}

}  // namespace lv
