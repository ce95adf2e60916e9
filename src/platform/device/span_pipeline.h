// The pixel pipelines of the software rasteriser: everything that happens to
// one horizontal run of covered pixels once a primitive has been set up.
//
// The primitive set-up (clipping, fill rule, attribute planes) is shared; a
// pipeline only evaluates the planes at pixel centres, samples the texture,
// modulates, blends and stores. There is one scalar reference pipeline and
// SIMD pipelines (SSE2, AVX2) built from one template; all of them follow the
// same arithmetic, written out below, and agree bit for bit.
//
// Per pixel (x, y), with fx = float(x - originX) and fy = float(y - originY):
//   plane value      = (c + b * fy) + a * fx                       (float)
//   perspective      w = 1.0f / q; u = uq * w; v = vq * w; colour = cq * w
//   colour channel   clamp(round-to-nearest-even(value), 0, 255); a value
//                    out of the int32 range or NaN counts as 0
//   texel position   s = u * (width * 256) - 128, t = floor(s) as int32
//                    (out of range or NaN gives INT32_MIN, as the SIMD
//                    conversion does), wrapped into [0, width * 256):
//                    texel = t >> 8, weight = t & 255, neighbour = texel + 1
//                    wrapped; the same for v
//   bilinear         Lerp8(a, b, f) = (a * (256 - f) + b * f + 128) >> 8,
//                    first along u on both rows, then along v
//   modulate         Mul255(texel, diffuse) per channel; alpha = diffuse alpha
//   Mul255(x, y)     x * y / 255 rounded to nearest, exact:
//                    p = x * y + 128; (p + (p >> 8)) >> 8
//   blend            min(255, Mul255(src, fs) + Mul255(dst, fd)) per channel
//                    with fs, fd one of 0, 255, alpha, 255 - alpha; additive
//                    is (alpha, 255), alpha blending (alpha, 255 - alpha)
//   store            0x00RRGGBB; surfaces hold zero in the top byte, and a
//                    span that provably changes nothing is skipped
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/device/device.h"

namespace lv::gfx::raster {

using Factor = BlendFactor;  // of the device; the pipelines know Zero, One, SrcAlpha and InvSrcAlpha

// Which SIMD template instantiation serves a blend; Generic has only the
// scalar pipeline.
enum class BlendKind : uint8_t { Replace, Additive, Alpha, Generic };

// value(fx, fy) = (c + b * fy) + a * fx
struct Plane {
  float a = 0, b = 0, c = 0;
};

enum ColourChannel { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

// Everything a pipeline needs to shade spans of one primitive.
struct SpanSetup {
  uint32_t* target = nullptr;
  int32_t pitch = 0;
  // Pixels per row of the target: a pipeline may load and store back
  // unchanged pixels next to a span, but never beyond the row.
  int32_t width = 0;
  int32_t originX = 0;
  int32_t originY = 0;

  BlendKind blend = BlendKind::Replace;
  Factor srcFactor = Factor::One;
  Factor dstFactor = Factor::Zero;

  bool textured = false;
  bool gouraud = false;      // colour from planes, otherwise constantColour
  bool perspective = false;  // planes hold value * q; q has its own plane

  const uint32_t* texels = nullptr;
  // For a grey texture of power-of-two size, per texel (x, y) the grey levels
  // of (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), wrapped, in bytes 0..3;
  // the SIMD pipelines fetch them in one load. Null otherwise.
  const uint32_t* greyQuads = nullptr;
  int32_t texWidth = 0;
  int32_t texHeight = 0;
  bool texPow2 = false;
  int32_t texShiftW = 0;  // log2(texWidth) when texPow2
  float uScale = 0;       // texWidth * 256
  float vScale = 0;

  Plane q, u, v;
  Plane colour[4];              // by ColourChannel
  uint32_t constantColour = 0;  // ARGB
};

// Pixels x0 .. x1 - 1 of row y.
struct Span {
  int32_t y, x0, x1;
};

// Shades the spans of one primitive in order.
using SpanFunction = void (*)(const SpanSetup& setup, const Span* spans, int count);

void ShadeSpanReference(const SpanSetup& setup, const Span* spans, int count);
// Null when the set-up has no instantiation at that level (the caller then
// uses the reference).
SpanFunction SelectSpanSse2(const SpanSetup& setup);
SpanFunction SelectSpanAvx2(const SpanSetup& setup);
bool CpuHasAvx2();

// ---- exact scalar helpers shared by all pipelines ----

inline uint32_t Mul255(uint32_t x, uint32_t y) {
  const uint32_t p = x * y + 128u;
  return (p + (p >> 8)) >> 8;
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) { return (a * (256u - f) + b * f + 128u) >> 8; }

// Float to int32 the way cvttps2dq does it: truncation, INT32_MIN when out
// of range or NaN.
inline int32_t TruncToIntOrMin(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Float to int32 the way cvtps2dq does it in the default rounding mode.
inline int32_t RoundToInt(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(f));
}

// Floor built from truncation exactly as the SIMD code does it.
inline int32_t FloorToInt(float f) {
  int32_t t = TruncToIntOrMin(f);
  if (static_cast<float>(t) > f) t = static_cast<int32_t>(static_cast<uint32_t>(t) - 1u);
  return t;
}

// The texel at the index in the low (half 0) or high (half 1) 32 bits of a
// pair of indices moved out of a vector together.
inline int32_t TexelOfPair(const uint32_t* base, uint64_t pair, int half) {
  return static_cast<int32_t>(base[static_cast<uint32_t>(pair >> (32 * half))]);
}

inline uint32_t ClampChannel(int32_t v) { return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v)); }

inline uint32_t FactorValue(Factor f, uint32_t alpha) {
  switch (f) {
    case Factor::Zero:
      return 0;
    case Factor::One:
      return 255;
    case Factor::SrcAlpha:
      return alpha;
    case Factor::InvSrcAlpha:
      return 255 - alpha;
  }
  return 255;
}

}  // namespace lv::gfx::raster
