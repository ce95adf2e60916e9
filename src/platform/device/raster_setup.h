// The set-up stages of the software rasteriser and what they hand each
// other: vertices ready for set-up, the draw call's context, the edge and
// row walkers (raster_walk.cpp), the attribute planes (raster_planes.cpp),
// homogeneous clipping (raster_clip.cpp) and the draw entry with its
// dispatch (raster.cpp).
#pragma once

#if LUMIVANTA_SIMD
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>

#include "platform/device/raster.h"
#include "platform/device/raster_primitive.h"
#include "platform/device/span_pipeline.h"

namespace lv::gfx::raster {

// floor(a / d) for d > 0. Integer division is slow and waits for itself;
// below 2^52 a division in double gives a quotient that is either the floor
// or, truncated towards zero from below it, one more, which the remainder
// tells.
inline int64_t FloorDiv(int64_t a, int64_t d) {
  constexpr int64_t kExact = int64_t{1} << 52;
  if (a > -kExact && a < kExact && d < kExact) {
    int64_t q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(d));
    const int64_t r = a - q * d;
    q -= r < 0 ? 1 : 0;
    q += r >= d ? 1 : 0;
    return q;
  }
  int64_t q = a / d;
  if ((a % d) != 0 && a < 0) --q;
  return q;
}

// A vertex ready for set-up: colour channels by raster::ColourChannel, q the
// reciprocal homogeneous w.
struct RVertex {
  float x, y, q;
  float u, v;
  float c[4];
};

struct HVertex {
  float X = 0, Y = 0, W = 1;
  float u = 0, v = 0;
  float c[4] = {0, 0, 0, 0};
};

// What stays the same for every primitive of one draw call.
struct DrawContext {
  RasterTarget target;
  SpanSetup base;
  RasterLevel level = RasterLevel::Scalar;
  bool alphaFromDiffuse = true;
  // Set: primitives are recorded there instead of shaded.
  PrimitiveRecording* record = nullptr;
};

// What varies over a primitive: the colour (Gouraud shading) and q
// (perspective-correct interpolation). Bitwise equality keeps the decision
// exact, so that equal corners always give a constant or affine primitive.
struct Attributes {
  bool gouraud = false;
  bool perspective = false;
};

// To 1/256 pixel, rounding to nearest even (the processor's default mode);
// |v| stays within twice the guard band, so the result fits 32 bits.
inline int64_t Snap(float v) {
#if LUMIVANTA_SIMD
  return _mm_cvtss_si32(_mm_set_ss(v * 256.0f));
#else
  return static_cast<int64_t>(std::nearbyint(v * 256.0f));
#endif
}

inline int64_t CeilPixel(int64_t fixed) { return (fixed + 255) >> 8; }
inline int64_t FloorPixel(int64_t fixed) { return fixed >> 8; }

inline float Relative(int64_t fixed, int64_t originPixel) {
  return static_cast<float>(fixed - originPixel * 256) * (1.0f / 256.0f);
}

// ---- edges and row walkers (raster_walk.cpp) ----

// Twice the signed area of the triangle at X, Y (in 1/256 pixel).
int64_t Area2(const int64_t* X, const int64_t* Y);
// False for a zero-area triangle.
bool SetupTriangle(const int64_t* X, const int64_t* Y, Triangle& t);
// Shades rows [row0, row1] of one or two triangles with one set-up.
void WalkRows(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, const Triangle* t1, const Triangle* t2,
              int64_t row0, int64_t row1, const ConvexQuad* quad = nullptr);
// Shades rows [top, bottom) of columns [left, right) of target.
void WalkRectangle(const RasterTarget& target, const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right,
                   int64_t top, int64_t bottom);

// ---- attribute planes (raster_planes.cpp) ----

Attributes Classify(const RVertex* const* v, int n);
// The planes of s for three vertices at positions relative to the set-up's
// origin; det is twice the signed area of that vertex order.
void BuildPlanes(SpanSetup& s, const RVertex* const* v, const float* xr, const float* yr, float det);
// The colour of a primitive whose corners all carry the same one.
void ConstantColour(SpanSetup& s, const RVertex* const* v);
// True when vertex v (at xr, yr) lies on the planes of s up to what a shift
// of two sub-pixel steps would explain.
bool OnPlanes(const SpanSetup& s, const RVertex& v, float xr, float yr, const RVertex* const* others);

// ---- clipping (raster_clip.cpp) and the draw entry (raster.cpp) ----

// Clips a triangle against w >= kMinW and the guard band, then rasterises
// what is left.
void ClipAndRasterise(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c);
// Direct rasterisation of one triangle whose vertices are all in the guard
// band with q > 0 (or come out of the clipper).
void RasteriseTriangle(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c);

}  // namespace lv::gfx::raster
