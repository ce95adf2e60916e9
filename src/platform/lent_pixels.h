// A window that lends the buffer it presents from: a picture composed there
// is shown without being copied.
#pragma once

#include <cstdint>

namespace lv {

class PixelLender {
 public:
  // The window's own buffer of at least width x height XRGB pixels (pitch
  // pixels a row), or null when it has none for that size. The buffer keeps
  // what the caller leaves in it, and ShowPixels of it copies nothing. Each
  // call first waits until the window has finished reading what was shown
  // from it, so that the caller may write to it again. A buffer once lent
  // stays in place, and comes back for the same size, while the window lives.
  virtual uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) = 0;

 protected:
  ~PixelLender() = default;
};

}  // namespace lv
