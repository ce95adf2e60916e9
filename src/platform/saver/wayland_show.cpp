#include "platform/saver/wayland_show.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/saver/wayland_show_state.h"
#include "platform/saver/window_system.h"

namespace lv {

// ---- the state's own steps -----------------------------------------------

void WaylandShow::State::DropSurface(Output& o) {
  for (ShmBuffer& b : o.buffers) FreeBuffer(b);
  if (o.fractionalScale) wp_fractional_scale_v1_destroy(o.fractionalScale);
  if (o.viewport) wp_viewport_destroy(o.viewport);
  o.fractionalScale = nullptr;
  o.viewport = nullptr;
  o.fractional = 0;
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
      p.fractional = o->viewport ? o->fractional : 0;
    }
    places.push_back(p);
  }
  layout = LayOutScene(places);
  for (size_t i = 0; i < outputs.size(); ++i) {
    outputs[i]->bufferWidth = layout.parts[i].bufferWidth;
    outputs[i]->bufferHeight = layout.parts[i].bufferHeight;
  }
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

void WaylandShow::State::SetBufferScale(Output& o) {
  if (o.viewport && o.fractional > 0) {
    wl_surface_set_buffer_scale(o.surface, 1);
    wp_viewport_set_destination(o.viewport, o.width, o.height);
  } else {
    if (o.viewport) wp_viewport_set_destination(o.viewport, -1, -1);
    wl_surface_set_buffer_scale(o.surface, o.scale);
  }
}

void WaylandShow::State::Commit(Output& o, ShmBuffer& b) {
  SetBufferScale(o);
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
  state->display = wl_display_connect(nullptr);
  if (!state->display) {
    return fail("cannot connect to " + DescribeWaylandCompositor());
  }
  state->registry = wl_display_get_registry(state->display);
  wl_registry_add_listener(state->registry, &kShowRegistryListener, state.get());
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
  if (s.fractionalManager) wp_fractional_scale_manager_v1_destroy(s.fractionalManager);
  if (s.viewporter) wp_viewporter_destroy(s.viewporter);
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
  if (s.layout.scale120 % 120 == 0 && s.layout.scale120 > 120) {
    text += ", scale " + std::to_string(s.layout.scale120 / 120);
  } else if (s.layout.scale120 % 120 != 0) {
    char scale[16];
    std::snprintf(scale, sizeof scale, "%.3g", s.layout.scale120 / 120.0);
    text += std::string(", scale ") + scale;
  }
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
    if (alive != 1 || only->native || only->bufferWidth != width || only->bufferHeight != height ||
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
  const int32_t w = only->bufferWidth, h = only->bufferHeight;
  if (!only->egl) {
    only->egl = wl_egl_window_create(only->surface, w, h);
    if (!only->egl) return {};
    s.SetBufferScale(*only);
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

void WaylandShow::WaitShown(int timeoutMs) {
  State& s = *state_;
  const uint32_t start = NowMs();
  for (;;) {
    bool pending = false;
    for (const auto& o : s.outputs) pending = pending || (o->frame != nullptr && !o->hidden);
    const uint32_t waited = NowMs() - start;
    if (!pending || s.gone || waited >= static_cast<uint32_t>(timeoutMs)) return;
    Wait(timeoutMs - static_cast<int>(waited), -1);
  }
}

int WaylandShow::CompositorPid() const {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(wl_display_get_fd(state_->display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return peer.pid;
}

std::string WaylandLockName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return "";
  if (name[0] == '/') return std::string("wayland:") + name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string("wayland:") + (runtime ? runtime : "") + "/" + name;
}

}  // namespace lv
