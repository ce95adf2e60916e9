// Whole-number enlargement: every window pixel shows the picture pixel it
// came from, and window coordinates go back to the picture's.
#include "platform/gdi/pixel_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv::gdi {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(PixelScale, EveryEnlargedPixelIsItsSourcePixel) {
  // A 5x3 picture inside rows of 7, with a different value in every pixel.
  std::vector<uint32_t> source(7 * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  const PixelImage picture{source.data(), 5, 3, 7};
  for (int32_t factor : {1, 2, 3}) {
    SCOPED_TRACE(factor);
    // Target rows wider than needed, so nothing may land beyond the picture.
    const int32_t pitch = 5 * factor + 4;
    std::vector<uint32_t> target(static_cast<size_t>(pitch * (3 * factor + 2)), kUntouched);
    PixelImage view{target.data(), pitch, 3 * factor + 2, pitch};
    ReplicatePixels(picture, factor, view);
    for (int32_t y = 0; y < view.height; ++y) {
      for (int32_t x = 0; x < pitch; ++x) {
        const uint32_t got = target[static_cast<size_t>(y * pitch + x)];
        const bool inside = x < 5 * factor && y < 3 * factor;
        EXPECT_EQ(got, inside ? source[static_cast<size_t>((y / factor) * 7 + x / factor)] : kUntouched)
            << x << "," << y;
      }
    }
  }
}

TEST(PixelScale, ASmallTargetGetsOnlyWhatFitsAndBadArgumentsWriteNothing) {
  std::vector<uint32_t> source(4 * 4, 7);
  const PixelImage picture{source.data(), 4, 4, 4};
  std::vector<uint32_t> target(3 * 5, kUntouched);
  PixelImage small{target.data(), 3, 5, 3};
  ReplicatePixels(picture, 2, small);
  for (uint32_t p : target) EXPECT_EQ(p, 7u);

  std::vector<uint32_t> other(8 * 8, kUntouched);
  PixelImage big{other.data(), 8, 8, 8};
  ReplicatePixels(picture, 0, big);
  ReplicatePixels(picture, -2, big);
  ReplicatePixels(PixelImage{nullptr, 4, 4, 4}, 2, big);
  ReplicatePixels(PixelImage{source.data(), 4, 4, 3}, 2, big);  // pitch below width
  for (uint32_t p : other) EXPECT_EQ(p, kUntouched);
}

TEST(PixelScale, CoordinatesGoBackByFloorDivision) {
  const struct {
    int32_t value, factor, expected;
  } cases[] = {
      {0, 2, 0},   {1, 2, 0},   {2, 2, 1},   {689, 2, 344}, {-1, 2, -1}, {-2, 2, -1},
      {-3, 2, -2}, {5, 3, 1},   {-4, 3, -2}, {7, 1, 7},     {-7, 1, -7}, {9, 0, 9},
      {INT32_MIN, 2, INT32_MIN / 2}, {INT32_MAX, 2, INT32_MAX / 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnscaleCoordinate(c.value, c.factor), c.expected) << c.value << " / " << c.factor;
  }
}

}  // namespace
}  // namespace lv::gdi
