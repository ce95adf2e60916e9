// The window that a display presents into, as the drawing code sees it: its
// client rectangle and a way to show pixels at its top-left corner, unscaled.
// The host implements it for real windows; the headless renderer writes PNGs.
#pragma once

#include <cstdint>

namespace lv {

struct ClientRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The window system's handles of a window, for a device that presents into
// it by itself: on X11 the Display*, the window's id and its visual's id; on
// Wayland (wayland set) the wl_display* and a wl_egl_window* as the window,
// with no visual. All zero for a window that has none (the headless
// renderer's, or one that changes the pixels on their way).
struct NativeWindow {
  void* display = nullptr;
  unsigned long window = 0;
  unsigned long visualId = 0;
  bool wayland = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual ClientRect GetClientRect() const = 0;
  // Shows width x height pixels (XRGB, 0x00RRGGBB) at (0, 0) of the client
  // area; pitch counts pixels per row of the source.
  virtual void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) = 0;
  virtual NativeWindow Native() const { return {}; }
  // A device that presented a frame into Native() itself says so here, in
  // place of ShowPixels, with the microseconds that took.
  virtual void ShownNatively(uint32_t /*presentUs*/) {}
  // The window's own buffer of at least width x height XRGB pixels (pitch
  // pixels a row), so that a picture composed there is shown without being
  // copied; null when it has none for that size. The buffer keeps what the
  // caller leaves in it, and ShowPixels of it copies nothing. Each call
  // first waits until the window has finished reading what was shown from
  // it, so that the caller may write to it again. A buffer once lent stays
  // in place, and comes back for the same size, while the window lives.
  virtual uint32_t* LendPixels(int32_t /*width*/, int32_t /*height*/, int32_t& /*pitch*/) { return nullptr; }
};

}  // namespace lv
