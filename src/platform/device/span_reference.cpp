// The scalar reference pipeline: one pixel at a time, every step written out.
// The SIMD pipelines must match it bit for bit.
#include "platform/device/span_pipeline.h"

namespace lv::gfx::raster {
namespace {

// Wraps a texel position in 1/256 texel into [0, size * 256).
inline int32_t WrapPosition(int32_t t, int32_t size) {
  // 64 bits because size * 256 leaves int32 from a size of 2^23 on. The remainder takes the sign
  // of t, hence the added period for negative positions: t = -128 with size 4 gives -128 + 1024 =
  // 896, texel 3 at weight 128, so the left edge blends with the last column.
  const int64_t period = static_cast<int64_t>(size) * 256;
  int64_t m = static_cast<int64_t>(t) % period;
  if (m < 0) m += period;
  return static_cast<int32_t>(m);
}

inline uint32_t Channel(uint32_t pixel, int channel) { return (pixel >> (8 * channel)) & 255u; }

void ShadeRow(const SpanSetup& s, int32_t y, int32_t x0, int32_t x1) {
  const float fy = static_cast<float>(y - s.originY);
  const float rowQ = s.q.c + s.q.b * fy;
  const float rowU = s.u.c + s.u.b * fy;
  const float rowV = s.v.c + s.v.b * fy;
  float rowC[4];
  for (int k = 0; k < 4; ++k) rowC[k] = s.colour[k].c + s.colour[k].b * fy;
  uint32_t* row = s.target + static_cast<int64_t>(y) * s.pitch;

  for (int32_t x = x0; x < x1; ++x) {
    const float fx = static_cast<float>(x - s.originX);
    float w = 1.0f;
    if (s.perspective) {
      const float q = rowQ + s.q.a * fx;
      w = 1.0f / q;
    }

    uint32_t diffuse[4];
    if (s.gouraud) {
      for (int k = 0; k < 4; ++k) {
        float value = rowC[k] + s.colour[k].a * fx;
        if (s.perspective) value = value * w;
        // NaN or infinity from a zero q arrives here as INT32_MIN and clamps to 0, not to 255.
        diffuse[k] = ClampChannel(RoundToInt(value));
      }
    } else {
      for (int k = 0; k < 4; ++k) diffuse[k] = Channel(s.constantColour, k);
    }

    uint32_t src[4];
    if (s.textured) {
      float u = rowU + s.u.a * fx;
      float v = rowV + s.v.a * fx;
      if (s.perspective) {
        u = u * w;
        v = v * w;
      }
      // The 128 is half a texel, so weight 0 falls on a texel centre: with texWidth 4, u = 0.125
      // gives 0.125 * 1024 - 128 = 0, texel 0 unblended.
      const int32_t tu = WrapPosition(FloorToInt(u * s.uScale - 128.0f), s.texWidth);
      const int32_t tv = WrapPosition(FloorToInt(v * s.vScale - 128.0f), s.texHeight);
      const int32_t ix = tu >> 8, iy = tv >> 8;
      const uint32_t wx = static_cast<uint32_t>(tu & 255), wy = static_cast<uint32_t>(tv & 255);
      // The index is already wrapped, so one step past the edge is the most that can happen and a
      // compare suffices; at size 1 the neighbour is the texel itself.
      const int32_t ix1 = ix + 1 == s.texWidth ? 0 : ix + 1;
      const int32_t iy1 = iy + 1 == s.texHeight ? 0 : iy + 1;
      const uint32_t* r0 = s.texels + static_cast<int64_t>(iy) * s.texWidth;
      const uint32_t* r1 = s.texels + static_cast<int64_t>(iy1) * s.texWidth;
      // Textures carry no alpha: they read as opaque.
      const uint32_t t00 = r0[ix] | 0xFF000000u, t10 = r0[ix1] | 0xFF000000u;
      const uint32_t t01 = r1[ix] | 0xFF000000u, t11 = r1[ix1] | 0xFF000000u;
      for (int k = 0; k < 4; ++k) {
        const uint32_t h0 = Lerp8(Channel(t00, k), Channel(t10, k), wx);
        const uint32_t h1 = Lerp8(Channel(t01, k), Channel(t11, k), wx);
        src[k] = Mul255(Lerp8(h0, h1, wy), diffuse[k]);
      }
    } else {
      for (int k = 0; k < 4; ++k) src[k] = diffuse[k];
    }

    // Taken after modulation, yet equal to the diffuse alpha: an opaque texel lerps to 255, and
    // Mul255(255, a) is a.
    const uint32_t alpha = src[kAlpha];
    const uint32_t fs = FactorValue(s.srcFactor, alpha);
    const uint32_t fd = FactorValue(s.dstFactor, alpha);
    const uint32_t dst = row[x];
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
      // Two terms of up to 255 each can reach 510; without the clamp the carry would spill into
      // the next channel.
      uint32_t c = Mul255(src[k], fs) + Mul255(Channel(dst, k), fd);
      if (c > 255) c = 255;
      out |= c << (8 * k);
    }
    row[x] = out;
  }
}

}  // namespace

void ShadeSpanReference(const SpanSetup& s, const Span* spans, int count) {
  for (int i = 0; i < count; ++i) ShadeRow(s, spans[i].y, spans[i].x0, spans[i].x1);
}

}  // namespace lv::gfx::raster
