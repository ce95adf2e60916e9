/*
 * Enlarges a picture row by row and maps enlarged coordinates back to it; both functions are
 * stateless.
 */
#include "platform/gdi/pixel_scale.h"

#include <algorithm>

namespace lv::gdi {

namespace {

bool Usable(const PixelImage& image) {
  return image.pixels != nullptr && image.width > 0 && image.height > 0 && image.pitch >= image.width;
}

}  // namespace

void ReplicatePixels(const PixelImage& source, int32_t factor, PixelImage& target) {
  if (factor < 1 || !Usable(source) || !Usable(target)) return;
  const int64_t width = std::min<int64_t>(int64_t{source.width} * factor, target.width);
  const int64_t height = std::min<int64_t>(int64_t{source.height} * factor, target.height);
  for (int64_t y = 0; y < height; ++y) {
    const uint32_t* from = source.pixels + (y / factor) * source.pitch;
    uint32_t* to = target.pixels + y * target.pitch;
    // With factor 3, row 0 is built pixel by pixel, and rows 1 and 2 each copy the finished row
    // before them.
    if (y % factor != 0) {
      // The same as the row above it.
      std::copy(to - target.pitch, to - target.pitch + width, to);
      continue;
    }
    for (int64_t x = 0; x < width; ++x) to[x] = from[x / factor];
  }
}

int32_t UnscaleCoordinate(int32_t value, int32_t factor) {
  if (factor <= 1) return value;
  // Division rounds toward zero, so negatives are shifted first: with factor 2, -3 gives -(2 / 2)
  // - 1 = -2. Adding 1 before negating also keeps the smallest int32_t from overflowing.
  return value >= 0 ? value / factor : -((-(value + 1)) / factor) - 1;
}

}  // namespace lv::gdi
