// XRGB pixels (0x00RRGGBB, full range) to planar 4:2:0 YCbCr, studio range
// with BT.709 coefficients, as video of this size is expected to be. Each
// chroma sample is the mean of its 2 x 2 pixels.
#pragma once

#include <cstdint>

namespace lv {

struct YuvPlanes {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;  // Cb
  uint8_t* v = nullptr;  // Cr
  int32_t yPitch = 0, uPitch = 0, vPitch = 0;  // bytes per row
};

// width and height are even; pitch counts pixels per source row.
void XrgbToYuv420(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, const YuvPlanes& out);

}  // namespace lv
