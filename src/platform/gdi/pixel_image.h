// A view of 32-bit XRGB pixels owned elsewhere: what the canvas draws into
// and what a device surface hands out.
#pragma once

#include <cstdint>

namespace lv::gdi {

// pitch counts pixels per row.
struct PixelImage {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
};

}  // namespace lv::gdi
