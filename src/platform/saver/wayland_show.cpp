#include "platform/saver/wayland_show.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/saver/output_layout.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace lv {
namespace {

// Buffers an output may have in flight: one the compositor shows, one it may
// still read, one to draw into.
constexpr int kBuffersPerOutput = 3;
// A frame callback that has not come back after this long means the
// compositor is not showing the output (blanked, or covered).
constexpr uint32_t kHiddenAfterMs = 500;
// Round trips the start makes for the compositor to give every surface its size.
constexpr int kConfigureRoundTrips = 4;
// How long a lent buffer is waited for before it is drawn into regardless.
constexpr int kReleaseWaitMs = 200;

constexpr uint32_t kEvdevEscape = 1;
constexpr uint32_t kButtonLeft = 0x110, kButtonRight = 0x111, kButtonMiddle = 0x112;

uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  int32_t width = 0, height = 0;
  bool busy = false;  // attached and not yet released by the compositor
};

void BufferReleased(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {.release = BufferReleased};

void FreeBuffer(ShmBuffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.pixels) munmap(b.pixels, b.bytes);
  b = ShmBuffer{};
}

// An XRGB buffer of width x height in memory of its own, shared with the
// compositor through an anonymous file.
bool MakeBuffer(wl_shm* shm, int32_t width, int32_t height, ShmBuffer& b) {
  FreeBuffer(b);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (width <= 0 || height <= 0 || bytes > 0x7FFFFFFFu) return false;
  const int fd = memfd_create("lumivanta-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  b.pixels = static_cast<uint32_t*>(memory);
  b.bytes = bytes;
  b.width = width;
  b.height = height;
  b.busy = false;
  if (!b.buffer) {
    FreeBuffer(b);
    return false;
  }
  wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  return true;
}

}  // namespace

struct Output {
  WaylandShow::State* state = nullptr;
  uint32_t name = 0;  // the registry's name of the wl_output
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  int32_t geometryX = 0, geometryY = 0;
  int32_t logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
  bool haveLogical = false;
  int32_t modeWidth = 0, modeHeight = 0;
  int32_t scale = 1;
  bool described = false;  // the first wl_output.done came

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int32_t width = 0, height = 0;  // the surface's size, logical pixels
  bool configured = false;
  bool closed = false;

  ShmBuffer buffers[kBuffersPerOutput];
  wl_callback* frame = nullptr;
  uint32_t frameSince = 0;
  bool hidden = false;
  wl_egl_window* egl = nullptr;
  bool native = false;  // frames reach the surface through EGL
};

struct WaylandShow::State {
  WaylandLayer layer = WaylandLayer::Overlay;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zxdg_output_manager_v1* outputManager = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  wl_touch* touch = nullptr;
  bool useLayerShell = false;
  bool xdgOnly = false;  // layer-shell left unused, as on compositors without it
  std::vector<std::unique_ptr<Output>> outputs;

  std::deque<HostEvent> events;
  std::vector<uint32_t> heldKeys;  // down when the keyboard came to us
  int focused = 0;                 // our surfaces that have the keyboard
  bool reportedFocus = false;
  bool mapped = true;
  bool gone = false;
  bool started = false;  // Create has finished: size changes are news

  SceneLayout layout;
  int32_t clientWidth = 0, clientHeight = 0;
  int shownOutputs = 0;  // outputs in the layout, as last laid out

  // The buffer lent for composing in, on a single output, and whether the
  // compositor lets go of a buffer as soon as it has taken its pixels (so
  // the lent buffer can be attached as it is) or holds it while it shows it
  // (so what was composed is copied into a buffer of the ring).
  ShmBuffer lent;
  enum class Hold { Unknown, Copies, Holds } hold = Hold::Unknown;

  bool Alive(const Output& o) const { return o.surface != nullptr && o.configured && !o.closed; }
  Output* Owner(wl_surface* surface) {
    for (auto& o : outputs) {
      if (o->surface == surface && surface != nullptr) return o.get();
    }
    return nullptr;
  }
  void Push(HostEventKind kind, uint64_t code = 0, int32_t width = 0, int32_t height = 0) {
    events.push_back(HostEvent{kind, code, width, height});
  }

  void MakeSurface(Output& o);
  void DropSurface(Output& o);
  void DropOutput(Output& o);
  void Relayout();
  void UpdateMapped();
  void RequestFrame(Output& o);
  bool Dispatch();
  ShmBuffer* FreeBufferOf(Output& o, int32_t width, int32_t height);
  void Commit(Output& o, ShmBuffer& b);
};

namespace {

using State = WaylandShow::State;

// ---- outputs -------------------------------------------------------------

void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {
  auto* o = static_cast<Output*>(data);
  o->geometryX = x;
  o->geometryY = y;
}
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->modeWidth = width;
    o->modeHeight = height;
  }
}
void OutputDone(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  o->described = true;
  if (o->surface == nullptr && !o->closed) o->state->MakeSurface(*o);
  o->state->Relayout();
}
void OutputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); }
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {
    .geometry = OutputGeometry,
    .mode = OutputMode,
    .done = OutputDone,
    .scale = OutputScale,
    .name = OutputName,
    .description = OutputDescription,
};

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

// ---- surface roles -------------------------------------------------------

void Configured(Output& o, uint32_t width, uint32_t height) {
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // A size left to us is the output's.
  if (w <= 0) w = o.logicalWidth > 0 ? o.logicalWidth : o.modeWidth / std::max(1, o.scale);
  if (h <= 0) h = o.logicalHeight > 0 ? o.logicalHeight : o.modeHeight / std::max(1, o.scale);
  o.width = w;
  o.height = h;
  o.configured = w > 0 && h > 0;
  o.state->Relayout();
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  Configured(*static_cast<Output*>(data), width, height);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* o = static_cast<Output*>(data);
  o->closed = true;
  o->state->DropSurface(*o);
  o->state->Relayout();
}
const zwlr_layer_surface_v1_listener kLayerListener = {.configure = LayerConfigure, .closed = LayerClosed};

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
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Output*>(data)->state->Push(HostEventKind::CloseRequest); }
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {
    .configure = ToplevelConfigure,
    .close = ToplevelClose,
    .configure_bounds = ToplevelBounds,
    .wm_capabilities = ToplevelCapabilities,
};

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {.ping = Ping};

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
  close(fd);
  static_cast<State*>(data)->heldKeys.clear();
}
void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
  auto* s = static_cast<State*>(data);
  if (!s->Owner(surface)) return;
  ++s->focused;
  // Keys already down when the keyboard comes are no presses in the show.
  s->heldKeys.clear();
  const auto* key = static_cast<const uint32_t*>(keys->data);
  for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) s->heldKeys.push_back(key[i]);
}
void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
  auto* s = static_cast<State*>(data);
  if (s->Owner(surface) && s->focused > 0) --s->focused;
}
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
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {
    .keymap = KeyboardKeymap,
    .enter = KeyboardEnter,
    .leave = KeyboardLeave,
    .key = KeyboardKey,
    .modifiers = KeyboardModifiers,
    .repeat_info = KeyboardRepeat,
};

void PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
  // No cursor over the full screen.
  if (static_cast<State*>(data)->layer == WaylandLayer::Overlay) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {
  auto* s = static_cast<State*>(data);
  if (s->events.empty() || s->events.back().kind != HostEventKind::MouseMove) s->Push(HostEventKind::MouseMove);
}
void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  const uint64_t code = button == kButtonLeft ? 1 : button == kButtonMiddle ? 2 : button == kButtonRight ? 3 : 4;
  static_cast<State*>(data)->Push(HostEventKind::ButtonDown, code);
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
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
  auto* s = static_cast<State*>(data);
  const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER,
             touch = caps & WL_SEAT_CAPABILITY_TOUCH;
  if (keyboard && !s->keyboard) {
    s->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s->keyboard, &kKeyboardListener, s);
  } else if (!keyboard && s->keyboard) {
    wl_keyboard_release(s->keyboard);
    s->keyboard = nullptr;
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
  if (!s.outputManager || o.xdgOutput) return;
  o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(s.outputManager, o.output);
  zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener, &o);
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* s = static_cast<State*>(data);
  const auto bind = [&](const wl_interface* type, uint32_t highest) {
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    s->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    s->useLayerShell = !s->xdgOnly;
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    s->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(s->wmBase, &kWmBaseListener, s);
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    s->outputManager = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    for (auto& o : s->outputs) AddXdgOutput(*s, *o);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat && s->layer == WaylandLayer::Overlay) {
    s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(s->seat, &kSeatListener, s);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto o = std::make_unique<Output>();
    o->state = s;
    o->name = name;
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    AddXdgOutput(*s, *o);
    s->outputs.push_back(std::move(o));
  }
}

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
const wl_registry_listener kRegistryListener = {.global = Global, .global_remove = GlobalRemove};

}  // namespace

// ---- the state's own steps -----------------------------------------------

void WaylandShow::State::MakeSurface(Output& o) {
  if (!compositor || (!useLayerShell && !wmBase)) return;
  o.surface = wl_compositor_create_surface(compositor);
  if (useLayerShell) {
    const uint32_t layerId =
        layer == WaylandLayer::Background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
    o.layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell, o.surface, o.output, layerId, "lumivanta");
    zwlr_layer_surface_v1_add_listener(o.layerSurface, &kLayerListener, &o);
    zwlr_layer_surface_v1_set_anchor(o.layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(o.layerSurface, 0, 0);
    // Over (or under) panels too, moving for nobody's room.
    zwlr_layer_surface_v1_set_exclusive_zone(o.layerSurface, -1);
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
    xdg_toplevel_set_fullscreen(o.toplevel, o.output);
  }
  if (layer == WaylandLayer::Background) {
    // Input passes through to the desktop below: an empty input region.
    wl_region* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(o.surface, none);
    wl_region_destroy(none);
  }
  wl_surface_commit(o.surface);
}

void WaylandShow::State::DropSurface(Output& o) {
  for (ShmBuffer& b : o.buffers) FreeBuffer(b);
  if (o.frame) wl_callback_destroy(o.frame);
  o.frame = nullptr;
  if (o.egl) wl_egl_window_destroy(o.egl);
  o.egl = nullptr;
  if (o.toplevel) xdg_toplevel_destroy(o.toplevel);
  if (o.xdgSurface) xdg_surface_destroy(o.xdgSurface);
  if (o.layerSurface) zwlr_layer_surface_v1_destroy(o.layerSurface);
  if (o.surface) wl_surface_destroy(o.surface);
  o.toplevel = nullptr;
  o.xdgSurface = nullptr;
  o.layerSurface = nullptr;
  o.surface = nullptr;
  o.configured = false;
}

void WaylandShow::State::DropOutput(Output& o) {
  DropSurface(o);
  if (o.xdgOutput) zxdg_output_v1_destroy(o.xdgOutput);
  o.xdgOutput = nullptr;
  if (o.output) wl_output_release(o.output);
  o.output = nullptr;
}

void WaylandShow::State::Relayout() {
  std::vector<OutputPlace> places;
  places.reserve(outputs.size());
  for (const auto& o : outputs) {
    OutputPlace p;
    if (Alive(*o)) {
      p.x = o->haveLogical ? o->logicalX : o->geometryX;
      p.y = o->haveLogical ? o->logicalY : o->geometryY;
      p.width = o->width;
      p.height = o->height;
      p.scale = o->scale;
    }
    places.push_back(p);
  }
  layout = LayOutScene(places);
  shownOutputs = 0;
  for (const OutputPart& part : layout.parts) shownOutputs += part.bufferWidth > 0 ? 1 : 0;
  // With no output left the scene keeps its size until one comes back.
  if (layout.width <= 0 || layout.height <= 0) return;
  if (layout.width == clientWidth && layout.height == clientHeight) return;
  clientWidth = layout.width;
  clientHeight = layout.height;
  if (started) Push(HostEventKind::Resized, 0, clientWidth, clientHeight);
}

void WaylandShow::State::UpdateMapped() {
  bool any = false;
  for (const auto& o : outputs) any = any || (Alive(*o) && !o->hidden);
  if (any == mapped) return;
  mapped = any;
  Push(any ? HostEventKind::Mapped : HostEventKind::Unmapped);
}

void WaylandShow::State::RequestFrame(Output& o) {
  if (o.frame) return;
  o.frame = wl_surface_frame(o.surface);
  wl_callback_add_listener(o.frame, &kFrameListener, &o);
  o.frameSince = NowMs();
}

bool WaylandShow::State::Dispatch() {
  if (gone) return false;
  if (wl_display_dispatch_pending(display) < 0 || wl_display_get_error(display) != 0) {
    gone = true;
    Push(HostEventKind::Gone);
    return false;
  }
  return true;
}

ShmBuffer* WaylandShow::State::FreeBufferOf(Output& o, int32_t width, int32_t height) {
  for (ShmBuffer& b : o.buffers) {
    if (b.buffer && !b.busy && b.width == width && b.height == height) return &b;
  }
  for (ShmBuffer& b : o.buffers) {
    if (!b.busy && MakeBuffer(shm, width, height, b)) return &b;
  }
  return nullptr;
}

void WaylandShow::State::Commit(Output& o, ShmBuffer& b) {
  wl_surface_set_buffer_scale(o.surface, o.scale);
  wl_surface_attach(o.surface, b.buffer, 0, 0);
  wl_surface_damage_buffer(o.surface, 0, 0, b.width, b.height);
  RequestFrame(o);
  wl_surface_commit(o.surface);
  b.busy = true;
}

// ---- the window ----------------------------------------------------------

std::unique_ptr<WaylandShow> WaylandShow::Create(WaylandLayer layer, std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<WaylandShow> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto state = std::make_unique<State>();
  state->layer = layer;
  // $LUMIVANTA_WAYLAND_SHELL=xdg: the xdg-shell full screen of compositors
  // without layer-shell (GNOME, weston), for trying it on one that has it.
  if (const char* shell = std::getenv("LUMIVANTA_WAYLAND_SHELL"); shell && std::strcmp(shell, "xdg") == 0) {
    state->xdgOnly = true;
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  state->display = wl_display_connect(nullptr);
  if (!state->display) {
    return fail(std::string("cannot connect to the Wayland compositor") +
                (name && *name ? " \"" + std::string(name) + "\"" : " (WAYLAND_DISPLAY is not set)"));
  }
  state->registry = wl_display_get_registry(state->display);
  wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
  // The globals, then what they say of themselves (outputs' modes, scales
  // and logical places).
  if (wl_display_roundtrip(state->display) < 0 || wl_display_roundtrip(state->display) < 0) {
    return fail("the Wayland compositor ended the connection");
  }
  if (!state->compositor || !state->shm) return fail("the Wayland compositor offers no wl_compositor 4 or no wl_shm");
  if (!state->useLayerShell) {
    if (layer == WaylandLayer::Background) {
      return fail("the Wayland compositor has no layer-shell (zwlr_layer_shell_v1), which --background needs");
    }
    if (!state->wmBase) return fail("the Wayland compositor has neither layer-shell nor xdg-shell");
  }
  // Outputs described before the shell was known get their surfaces now.
  for (auto& o : state->outputs) {
    if (o->described && !o->surface) state->MakeSurface(*o);
  }
  WaylandShow* raw = new WaylandShow(std::move(state));
  std::unique_ptr<WaylandShow> show(raw);
  State& s = *show->state_;
  // Compositors answer a surface's first commit with its size: a few round
  // trips, which wait without a time limit of their own (a timed wait here
  // would also start the clock of the test hook that fixes it before the
  // show's seed is taken), bring every surface's.
  for (int trip = 0; trip < kConfigureRoundTrips; ++trip) {
    bool waiting = s.outputs.empty();
    for (const auto& o : s.outputs) waiting = waiting || (!o->configured && !o->closed);
    if (!waiting) break;
    if (wl_display_roundtrip(s.display) < 0) return fail("the Wayland compositor ended the connection");
  }
  if (s.clientWidth <= 0) {
    return fail(s.outputs.empty() ? "the Wayland compositor has no outputs"
                                  : "the Wayland compositor did not give the display's surfaces a size");
  }
  s.events.clear();
  s.started = true;
  return show;
}

WaylandShow::WaylandShow(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandShow::~WaylandShow() {
  Destroy();
  State& s = *state_;
  if (!s.display) return;
  FreeBuffer(s.lent);
  if (s.keyboard) wl_keyboard_release(s.keyboard);
  if (s.pointer) wl_pointer_release(s.pointer);
  if (s.touch) wl_touch_release(s.touch);
  if (s.seat) wl_seat_release(s.seat);
  if (s.outputManager) zxdg_output_manager_v1_destroy(s.outputManager);
  if (s.layerShell) zwlr_layer_shell_v1_destroy(s.layerShell);
  if (s.wmBase) xdg_wm_base_destroy(s.wmBase);
  if (s.shm) wl_shm_destroy(s.shm);
  if (s.compositor) wl_compositor_destroy(s.compositor);
  if (s.registry) wl_registry_destroy(s.registry);
  wl_display_flush(s.display);
  wl_display_disconnect(s.display);
}

void WaylandShow::Destroy() {
  State& s = *state_;
  for (auto& o : s.outputs) s.DropOutput(*o);
  s.outputs.clear();
  s.focused = 0;
  if (s.display) wl_display_flush(s.display);
}

WindowKind WaylandShow::Kind() const {
  return state_->layer == WaylandLayer::Background ? WindowKind::Foreign : WindowKind::FullScreen;
}

ClientRect WaylandShow::GetClientRect() const { return {0, 0, state_->clientWidth, state_->clientHeight}; }

void WaylandShow::ScreenSize(int32_t& width, int32_t& height) const {
  width = state_->clientWidth;
  height = state_->clientHeight;
}

bool WaylandShow::Mapped() const { return state_->mapped; }

void WaylandShow::Prepare() { state_->Dispatch(); }

std::string WaylandShow::Description() const {
  const State& s = *state_;
  const int count = s.shownOutputs;
  std::string text = "wayland (";
  text += s.useLayerShell ? (s.layer == WaylandLayer::Background ? "layer-shell background" : "layer-shell overlay")
                          : "xdg-shell full screen";
  text += ", " + std::to_string(count) + (count == 1 ? " output" : " outputs");
  if (s.layout.scale > 1) text += ", scale " + std::to_string(s.layout.scale);
  return text + ")";
}

bool WaylandShow::NextEvent(HostEvent& event) {
  State& s = *state_;
  s.Dispatch();
  // Focus that moves between our own surfaces is no news; where focus loss
  // counts (an xdg-shell full screen), a leave and an enter in one batch of
  // events cancel out.
  const bool focused = s.focused > 0;
  if (focused != s.reportedFocus) {
    s.reportedFocus = focused;
    if (focused || !s.useLayerShell) s.Push(focused ? HostEventKind::FocusGained : HostEventKind::FocusLost);
  }
  const uint32_t now = NowMs();
  bool hiddenNow = false;
  for (auto& o : s.outputs) {
    if (o->frame && !o->hidden && now - o->frameSince > kHiddenAfterMs) {
      o->hidden = true;
      hiddenNow = true;
    }
  }
  if (hiddenNow) s.UpdateMapped();
  if (s.events.empty()) return false;
  event = s.events.front();
  s.events.pop_front();
  return true;
}

void WaylandShow::Wait(int timeoutMs, int wakeFd) {
  State& s = *state_;
  if (s.gone || !s.events.empty()) return;
  while (wl_display_prepare_read(s.display) != 0) {
    if (!s.Dispatch()) return;
    if (!s.events.empty()) return;
  }
  wl_display_flush(s.display);
  // While a frame callback is out, wake in time to see the output hidden.
  for (const auto& o : s.outputs) {
    if (o->frame && !o->hidden) {
      const uint32_t age = NowMs() - o->frameSince;
      const int left = age >= kHiddenAfterMs ? 0 : static_cast<int>(kHiddenAfterMs - age) + 1;
      if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
    }
  }
  pollfd fds[2] = {{wl_display_get_fd(s.display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (wl_display_read_events(s.display) < 0) {
      s.gone = true;
      s.Push(HostEventKind::Gone);
      return;
    }
  } else {
    wl_display_cancel_read(s.display);
  }
  s.Dispatch();
}

uint32_t* WaylandShow::LendPixels(int32_t width, int32_t height, int32_t& pitch) {
  State& s = *state_;
  if (s.lent.buffer && (s.lent.width != width || s.lent.height != height)) {
    // A new size: the device that composed in the old buffer is gone.
    if (s.lent.busy) return nullptr;
    FreeBuffer(s.lent);
  }
  if (!s.lent.buffer) {
    // Lent only where the scene is one output's buffer as it is.
    int alive = 0;
    const Output* only = nullptr;
    for (const auto& o : s.outputs) {
      if (s.Alive(*o)) {
        ++alive;
        only = o.get();
      }
    }
    if (alive != 1 || only->native || only->width * only->scale != width || only->height * only->scale != height ||
        s.hold == State::Hold::Holds) {
      return nullptr;
    }
    if (!MakeBuffer(s.shm, width, height, s.lent)) return nullptr;
  }
  // The compositor may still read what was attached: wait for its release.
  const uint32_t start = NowMs();
  while (s.lent.busy && !s.gone && NowMs() - start < static_cast<uint32_t>(kReleaseWaitMs)) Wait(10, -1);
  pitch = s.lent.width;
  return s.lent.pixels;
}

void WaylandShow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  State& s = *state_;
  if (s.gone || !pixels) return;
  const bool fromLent = s.lent.buffer && pixels == s.lent.pixels;
  bool probe = false;
  // Nothing here dispatches events, so the outputs and the layout stay as
  // they are through the loop.
  for (size_t i = 0; i < s.outputs.size() && i < s.layout.parts.size(); ++i) {
    Output& o = *s.outputs[i];
    const OutputPart part = s.layout.parts[i];
    if (!s.Alive(o) || o.hidden || o.native || part.bufferWidth <= 0) continue;
    if (fromLent && s.hold != State::Hold::Holds && part.bufferWidth == s.lent.width &&
        part.bufferHeight == s.lent.height && part.sceneX == 0 && part.sceneY == 0) {
      s.Commit(o, s.lent);
      probe = s.hold == State::Hold::Unknown;
      continue;
    }
    ShmBuffer* b = s.FreeBufferOf(o, part.bufferWidth, part.bufferHeight);
    if (!b) continue;  // every buffer is still the compositor's: this output skips a frame
    CopyOutputPart(pixels, pitch, width, height, part, b->pixels, b->width);
    s.Commit(o, *b);
  }
  wl_display_flush(s.display);
  if (!probe) return;
  // Once: does the compositor let go of a buffer when it has taken its
  // pixels, or hold it while it shows it? Where it holds them, the same
  // picture goes into a buffer of the ring at once, so that the lent one
  // comes back, and so does every picture after.
  if (wl_display_roundtrip(s.display) < 0) return;
  s.hold = s.lent.busy ? State::Hold::Holds : State::Hold::Copies;
  if (s.hold == State::Hold::Holds) ShowPixels(pixels, pitch, width, height);
}

NativeWindow WaylandShow::Native() const {
  State& s = *state_;
  // EGL presents into one surface: where the scene spans several outputs,
  // or the window already lent its buffer, frames come as pixels.
  Output* only = nullptr;
  int alive = 0;
  for (const auto& o : s.outputs) {
    if (s.Alive(*o)) {
      ++alive;
      only = o.get();
    }
  }
  if (alive != 1 || s.lent.buffer) return {};
  const int32_t w = only->width * only->scale, h = only->height * only->scale;
  if (!only->egl) {
    only->egl = wl_egl_window_create(only->surface, w, h);
    if (!only->egl) return {};
    wl_surface_set_buffer_scale(only->surface, only->scale);
  } else {
    wl_egl_window_resize(only->egl, w, h, 0, 0);
  }
  NativeWindow native;
  native.display = s.display;
  native.window = reinterpret_cast<unsigned long>(only->egl);
  native.wayland = true;
  return native;
}

void WaylandShow::ShownNatively(uint32_t) {
  State& s = *state_;
  for (auto& o : s.outputs) {
    if (!o->egl || !s.Alive(*o)) continue;
    o->native = true;
    // Applied with EGL's next commit: tells whether the output is shown.
    s.RequestFrame(*o);
  }
  wl_display_flush(s.display);
}

std::string WaylandLockName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return "";
  if (name[0] == '/') return std::string("wayland:") + name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string("wayland:") + (runtime ? runtime : "") + "/" + name;
}

}  // namespace lv
