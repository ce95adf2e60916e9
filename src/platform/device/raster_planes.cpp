// Attribute planes of the software rasteriser: colour, texture coordinates
// and q as planes over the primitive, decided exactly from the corners.
#include <algorithm>
#include <bit>

#include "platform/device/raster_setup.h"

namespace lv::gfx::raster {
namespace {

bool Bitwise(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Attribute planes from three vertices at positions relative to the set-up's
// origin. det is twice the signed area of that vertex order.
struct PlaneBuilder {
  float x0, y0, e1x, e1y, e2x, e2y, inv;
  PlaneBuilder(const float* xr, const float* yr, float det) {
    x0 = xr[0];
    y0 = yr[0];
    e1x = xr[1] - xr[0];
    e1y = yr[1] - yr[0];
    e2x = xr[2] - xr[0];
    e2y = yr[2] - yr[0];
    inv = 1.0f / det;
  }
  Plane Make(float f0, float f1, float f2) const {
    const float df1 = f1 - f0, df2 = f2 - f0;
    Plane p;
    p.a = (df1 * e2y - df2 * e1y) * inv;
    p.b = (df2 * e1x - df1 * e2x) * inv;
    p.c = (f0 - p.a * x0) - p.b * y0;
    return p;
  }
};

float Eval(const Plane& p, float fx, float fy) { return (p.c + p.b * fy) + p.a * fx; }

// The values a plane of the set-up interpolates for one vertex, in the
// order q, u, v, colour 0..3.
void PlaneValues(const SpanSetup& s, const RVertex& v, float* out) {
  const float m = s.perspective ? v.q : 1.0f;
  out[0] = v.q;
  out[1] = s.perspective ? v.u * m : v.u;
  out[2] = s.perspective ? v.v * m : v.v;
  for (int k = 0; k < 4; ++k) out[3 + k] = s.perspective ? v.c[k] * m : v.c[k];
}

Plane* PlaneSlot(SpanSetup& s, int i) {
  switch (i) {
    case 0:
      return &s.q;
    case 1:
      return &s.u;
    case 2:
      return &s.v;
    default:
      return &s.colour[i - 3];
  }
}

const Plane& PlaneOf(const SpanSetup& s, int i) {
  switch (i) {
    case 0:
      return s.q;
    case 1:
      return s.u;
    case 2:
      return s.v;
    default:
      return s.colour[i - 3];
  }
}

bool PlaneUsed(const SpanSetup& s, int i) {
  if (i == 0) return s.perspective;
  if (i <= 2) return s.textured;
  return s.gouraud;
}

}  // namespace

Attributes Classify(const RVertex* const* v, int n) {
  Attributes a;
  for (int i = 1; i < n; ++i) {
    if (!Bitwise(v[i]->q, v[0]->q)) a.perspective = true;
    for (int k = 0; k < 4; ++k) {
      if (!Bitwise(v[i]->c[k], v[0]->c[k])) a.gouraud = true;
    }
  }
  return a;
}

void BuildPlanes(SpanSetup& s, const RVertex* const* v, const float* xr, const float* yr, float det) {
  const PlaneBuilder pb(xr, yr, det);
  float values[3][7];
  for (int i = 0; i < 3; ++i) PlaneValues(s, *v[i], values[i]);
  for (int i = 0; i < 7; ++i) {
    if (PlaneUsed(s, i)) *PlaneSlot(s, i) = pb.Make(values[0][i], values[1][i], values[2][i]);
  }
}

// The colour of a primitive whose corners all carry the same one.
void ConstantColour(SpanSetup& s, const RVertex* const* v) {
  if (s.gouraud) return;
  uint32_t c = 0;
  for (int k = 0; k < 4; ++k) c |= static_cast<uint32_t>(v[0]->c[k]) << (8 * k);
  s.constantColour = c;
}

// True when vertex v (at xr, yr) lies on the planes of s up to what a shift
// of two sub-pixel steps would explain.
bool OnPlanes(const SpanSetup& s, const RVertex& v, float xr, float yr, const RVertex* const* others) {
  float values[7];
  PlaneValues(s, v, values);
  float scale[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int j = 0; j < 3; ++j) {
    float o[7];
    PlaneValues(s, *others[j], o);
    for (int i = 0; i < 7; ++i) scale[i] = std::max(scale[i], std::fabs(o[i]));
  }
  for (int i = 0; i < 7; ++i) {
    if (!PlaneUsed(s, i)) continue;
    const Plane& p = PlaneOf(s, i);
    const float predicted = Eval(p, xr, yr);
    const float tolerance =
        (std::fabs(p.a) + std::fabs(p.b)) * (2.0f / 256.0f) + 1e-5f * std::max(scale[i], std::fabs(values[i]));
    if (!(std::fabs(predicted - values[i]) <= tolerance)) return false;
  }
  return true;
}

}  // namespace lv::gfx::raster
