// A pixel buffer with a canary border around the drawable area, and small
// helpers for building vertices, for the rasteriser tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/raster.h"
#include "platform/window.h"

namespace lv::gfx::test {

// Also fills the drawable area until the constructor overwrites it. Drawing with this exact value
// would hide a stray write from BorderIntact, so tests need other colours.
constexpr uint32_t kCanary = 0xA5C3E7F1u;

struct GuardedSurface {
  int32_t width, height, border;
  std::vector<uint32_t> buffer;

  // The whole buffer starts as canary, then only the inner pixels get the fill. A 4 by 3 surface
  // with the default border takes 20 * 19 = 380 pixels.
  GuardedSurface(int32_t w, int32_t h, int32_t b = 8, uint32_t fill = 0)
      : width(w), height(h), border(b), buffer(static_cast<size_t>((w + 2 * b) * (h + 2 * b)), kCanary) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) At(x, y) = fill;
    }
  }
  int32_t Pitch() const { return width + 2 * border; }
  // Coordinates count from the drawable area, so with width 4 and border 8, At(0, 0) is index 8 *
  // 20 + 8 = 168. There is no range check: slightly negative values land in the border.
  uint32_t& At(int32_t x, int32_t y) { return buffer[static_cast<size_t>((y + border) * Pitch() + x + border)]; }
  // The target points into buffer, so it must not outlive this surface. Its pitch includes both
  // side borders.
  RasterTarget Target() { return {&At(0, 0), width, height, Pitch()}; }
  bool BorderIntact() const {
    for (int32_t y = 0; y < height + 2 * border; ++y) {
      for (int32_t x = 0; x < Pitch(); ++x) {
        const bool inside = x >= border && x < border + width && y >= border && y < border + height;
        if (!inside && buffer[static_cast<size_t>(y * Pitch() + x)] != kCanary) return false;
      }
    }
    return true;
  }
  int Count(uint32_t value) {
    int n = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) n += At(x, y) == value ? 1 : 0;
    }
    return n;
  }
};

// A window that keeps a copy of what it was shown.
class CopyingWindow : public Window {
 public:
  ClientRect GetClientRect() const override { return {0, 0, 16, 16}; }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    shown.clear();
    // Rows are copied one by one to drop the pitch padding: pixel (x, y) ends up at shown[y *
    // width + x]. Only the latest frame is kept.
    for (int32_t y = 0; y < height; ++y) shown.insert(shown.end(), pixels + y * pitch, pixels + y * pitch + width);
  }
  std::vector<uint32_t> shown;
};

inline ScreenVertex Vertex(float x, float y, float rhw = 1.0f, uint32_t diffuse = 0xFFFFFFFFu, float u = 0,
                           float v = 0) {
  ScreenVertex s;
  s.x = x;
  s.y = y;
  s.z = 1.0f;
  s.rhw = rhw;
  s.diffuse = diffuse;
  s.u = u;
  s.v = v;
  return s;
}

inline RasterState Replace(RasterLevel level = RasterLevel::Scalar) {
  RasterState s;
  s.level = level;
  return s;
}

// The source is weighted by its own alpha, while the caller picks the destination factor. Fields
// not set here keep the RasterState defaults.
inline RasterState Blend(BlendFactor dst, const Surface* texture = nullptr,
                         RasterLevel level = RasterLevel::Scalar) {
  RasterState s;
  s.blendEnable = true;
  s.srcBlend = BlendFactor::SrcAlpha;
  s.dstBlend = dst;
  s.texture = texture;
  s.level = level;
  return s;
}

inline void DrawList(GuardedSurface& s, const RasterState& state, const std::vector<ScreenVertex>& v) {
  DrawTriangles(s.Target(), state, PrimitiveType::TriangleList, v.data(), static_cast<uint32_t>(v.size()), nullptr,
                static_cast<uint32_t>(v.size()));
}

inline void DrawStrip(GuardedSurface& s, const RasterState& state, const std::vector<ScreenVertex>& v) {
  DrawTriangles(s.Target(), state, PrimitiveType::TriangleStrip, v.data(), static_cast<uint32_t>(v.size()), nullptr,
                static_cast<uint32_t>(v.size()));
}

// A quad as the sprite code sends it: corners top-left, top-right,
// bottom-left, bottom-right with (u, v) from (0, 0) to (1, 1).
inline std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1, uint32_t diffuse = 0xFFFFFFFFu,
                                      float rhw = 1.0f) {
  // This is strip order, for DrawStrip: corners 0, 1, 2 and 1, 2, 3 make two triangles sharing a
  // diagonal. As a list, the fourth corner would complete no triangle.
  return {Vertex(x0, y0, rhw, diffuse, 0, 0), Vertex(x1, y0, rhw, diffuse, 1, 0), Vertex(x0, y1, rhw, diffuse, 0, 1),
          Vertex(x1, y1, rhw, diffuse, 1, 1)};
}

}  // namespace lv::gfx::test
