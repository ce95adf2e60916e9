#include "platform/video/yuv_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lv {
namespace {

struct Yuv {
  double y, u, v;
};

// Studio-range BT.709 of one full-range RGB colour, in real numbers.
Yuv Bt709(double r, double g, double b) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / (2 * (1 - 0.0722)) / 255,
          128 + 224 * (r - luma) / (2 * (1 - 0.2126)) / 255};
}

struct Converted {
  std::vector<uint8_t> y, u, v;
};

Converted Convert(const std::vector<uint32_t>& pixels, int32_t pitch, int32_t width, int32_t height) {
  // Planes wider than the picture: nothing may be written past its width.
  const int32_t yPitch = width + 5, cPitch = width / 2 + 3;
  Converted c{std::vector<uint8_t>(yPitch * height, 0xEE), std::vector<uint8_t>(cPitch * height / 2, 0xEE),
              std::vector<uint8_t>(cPitch * height / 2, 0xEE)};
  XrgbToYuv420(pixels.data(), pitch, width, height, {c.y.data(), c.u.data(), c.v.data(), yPitch, cPitch, cPitch});
  return c;
}

TEST(YuvConversion, PlainColoursExactly) {
  struct Case {
    uint32_t xrgb;
    uint8_t y, u, v;
  };
  const Case cases[] = {
      {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0xFF000000, 16, 128, 128},  // X byte ignored
      {0xFF0000, 63, 102, 240},  {0x00FF00, 173, 42, 26},   {0x0000FF, 32, 240, 118},
      {0x808080, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xrgb);
    // Wide enough for the vector path and its scalar tail.
    const Converted out = Convert(std::vector<uint32_t>(12 * 2, c.xrgb), 12, 12, 2);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(out.y[x], c.y) << x;
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(out.u[x], c.u) << x;
      EXPECT_EQ(out.v[x], c.v) << x;
    }
  }
}

// Random pictures of widths that take the vector path, its tail, or only
// the tail: every sample within one step of the exact value, chroma the
// mean of its 2 x 2 block, and nothing written beyond the picture.
TEST(YuvConversion, RandomPicturesWithinOneStep) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int32_t width : {2, 6, 8, 18, 64}) {
    SCOPED_TRACE(width);
    const int32_t height = 6, pitch = width + 3;
    std::vector<uint32_t> pixels(pitch * height);
    for (uint32_t& p : pixels) p = next();
    const Converted out = Convert(pixels, pitch, width, height);
    const int32_t yPitch = width + 5, cPitch = width / 2 + 3;
    auto channel = [&](int x, int y, int shift) { return static_cast<double>((pixels[y * pitch + x] >> shift) & 0xFF); };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        EXPECT_LE(std::fabs(out.y[y * yPitch + x] - Bt709(channel(x, y, 16), channel(x, y, 8), channel(x, y, 0)).y), 1.0)
            << x << "," << y;
      }
      for (int x = width; x < yPitch; ++x) EXPECT_EQ(out.y[y * yPitch + x], 0xEE);
    }
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        double r = 0, g = 0, b = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            r += channel(2 * x + dx, 2 * y + dy, 16) / 4;
            g += channel(2 * x + dx, 2 * y + dy, 8) / 4;
            b += channel(2 * x + dx, 2 * y + dy, 0) / 4;
          }
        }
        const Yuv want = Bt709(r, g, b);
        EXPECT_LE(std::fabs(out.u[y * cPitch + x] - want.u), 1.0) << x << "," << y;
        EXPECT_LE(std::fabs(out.v[y * cPitch + x] - want.v), 1.0) << x << "," << y;
      }
      for (int x = width / 2; x < cPitch; ++x) EXPECT_EQ(out.u[y * cPitch + x], 0xEE);
    }
  }
}

}  // namespace
}  // namespace lv
