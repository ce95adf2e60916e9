// The Wayland show's state, shared by the window's own steps
// (wayland_show.cpp) and the compositor's events (wayland_show_events.cpp).
// Only these two include it.
#pragma once

#include <wayland-client.h>
#include <wayland-egl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/saver/output_layout.h"
#include "platform/saver/wayland_shm_buffer.h"
#include "platform/saver/wayland_show.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace lv {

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

inline uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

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
  int32_t bufferWidth = 0, bufferHeight = 0;  // its buffers', as last laid out
  wp_fractional_scale_v1* fractionalScale = nullptr;
  wp_viewport* viewport = nullptr;
  int32_t fractional = 0;  // the compositor's preferred scale in 120ths; 0: none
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
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalManager = nullptr;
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
  // How the surface's buffers map to its logical size: a whole buffer scale,
  // or, at a fractional scale, a viewport of the logical size.
  void SetBufferScale(Output& o);
};

// Answers the registry's news of globals; its data is the State.
extern const wl_registry_listener kShowRegistryListener;

}  // namespace lv
