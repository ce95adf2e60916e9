// Drawing into an X window that belongs to someone else (a preview window,
// xscreensaver's window, a virtual root or the root window): it is never
// created, mapped, raised or resized here; its size comes from the window,
// and its structure and exposure events are selected in addition to the
// mask this connection already had on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/saver/saver_loop.h"
// Xlib after our headers: its macros (None, Bool, Status) clash with names in them.
#include "platform/saver/x_image_presenter.h"

namespace lv::x11 {

// True when id names an existing window on display.
bool IsWindow(::Display* display, uint64_t id);

// The window that --root draws into: $XSCREENSAVER_WINDOW when it is set
// and names a window, else a __SWM_VROOT virtual root, else the root window.
::Window ResolveRootTarget(::Display* display);

// Why nothing of ours can be drawn into window: an InputOnly window has no
// pixels, and a visual that takes no XRGB pixels (see TakesXrgbPixels) none
// that we could make. Empty when it can be drawn into, or is gone.
std::string WhyNotDrawable(::Display* display, ::Window window);

class ForeignWindow final : public HostWindow {
 public:
  // display stays owned by the caller and must outlive the window.
  ForeignWindow(::Display* display, ::Window window);
  ~ForeignWindow() override;
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;

  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;
  NativeWindow Native() const override;
  // The presenter's shared image, when pictures go through one.
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) override;

  WindowKind Kind() const override { return WindowKind::Foreign; }
  void Prepare() override;
  bool NextEvent(HostEvent& event) override;
  void Wait(int timeoutMs, int wakeFd) override;
  bool Mapped() const override { return mapped_; }
  void ScreenSize(int32_t& width, int32_t& height) const override;
  void Destroy() override {}

 private:
  ImagePresenter& Presenter();

  ::Display* display_;
  ::Window window_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Screen* screen_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool mapped_ = false;
  bool gone_ = false;
  // Made at the first picture (or lending) for the window's visual, which
  // a window keeps for life.
  std::unique_ptr<ImagePresenter> presenter_;
};

}  // namespace lv::x11
