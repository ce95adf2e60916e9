// The display on a Wayland compositor: one surface on every output, which
// together show one scene over the bounding box of the output layout (as one
// X window covers every monitor). On compositors with layer-shell the
// surfaces sit in the overlay layer and take the keyboard (the full screen),
// or in the background layer under every window (the live background);
// elsewhere the full screen is an xdg-shell toplevel made full screen on each
// output.
//
// Frames go into wl_shm buffers, never written while the compositor holds
// them. Outputs that come and go get or lose their surface while the show
// runs; the scene's size follows as a resize does. An output whose frame
// callback does not come back is not being shown, and is not drawn for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/saver/saver_loop.h"

namespace lv {

enum class WaylandLayer {
  Overlay,     // the full screen: above everything, ended by keys, buttons and touches
  Background,  // under every window: input never reaches it
};

class WaylandShow final : public HostWindow {
 public:
  // Connects to $WAYLAND_DISPLAY and waits until every output's surface has
  // its size. Null with *error saying why when that cannot be done.
  static std::unique_ptr<WaylandShow> Create(WaylandLayer layer, std::string* error);
  ~WaylandShow() override;
  WaylandShow(const WaylandShow&) = delete;
  WaylandShow& operator=(const WaylandShow&) = delete;

  ClientRect GetClientRect() const override;
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;
  NativeWindow Native() const override;
  void ShownNatively(uint32_t presentUs) override;
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) override;

  WindowKind Kind() const override;
  void Prepare() override;
  bool NextEvent(HostEvent& event) override;
  void Wait(int timeoutMs, int wakeFd) override;
  bool Mapped() const override;
  void ScreenSize(int32_t& width, int32_t& height) const override;
  void Destroy() override;

  // For the stats: "wayland (layer-shell overlay, 2 outputs, scale 2)".
  std::string Description() const;

  // For the present benchmark: waits up to timeoutMs until the compositor
  // has shown what was last presented on every output (their frame
  // callbacks are back); and the compositor's process, 0 when unknown.
  void WaitShown(int timeoutMs);
  int CompositorPid() const;

  struct State;

 private:
  explicit WaylandShow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The compositor's socket as the full-screen lock names it: "wayland:" and
// the socket's path ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, or the absolute path
// given). Empty when WAYLAND_DISPLAY is not set.
std::string WaylandLockName();

}  // namespace lv
