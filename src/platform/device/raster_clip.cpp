// Homogeneous clipping of the software rasteriser: a triangle that leaves
// the guard band or has corners behind the eye goes back to (x w, y w, w),
// is clipped there and projected again.
#include <algorithm>

#include "platform/device/raster_setup.h"

namespace lv::gfx::raster {
namespace {

constexpr float kMinW = 1e-5f;
// Positions a clipped polygon may reach after projection; a little past the
// guard band so rounding never matters, well inside the int64 edge range.
constexpr float kProjectedLimit = 2.0f * kGuardBand;

float ClipDistance(const HVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.W - kMinW;
    case 1:
      return kGuardBand * v.W - v.X;
    case 2:
      return v.X + kGuardBand * v.W;
    case 3:
      return kGuardBand * v.W - v.Y;
    default:
      return v.Y + kGuardBand * v.W;
  }
}

// Always from the inside vertex towards the outside one, so an edge shared by
// two triangles is cut at exactly the same point in both.
HVertex Intersect(const HVertex& in, float dIn, const HVertex& out, float dOut) {
  const float t = dIn / (dIn - dOut);
  HVertex r;
  r.X = in.X + t * (out.X - in.X);
  r.Y = in.Y + t * (out.Y - in.Y);
  r.W = in.W + t * (out.W - in.W);
  r.u = in.u + t * (out.u - in.u);
  r.v = in.v + t * (out.v - in.v);
  for (int k = 0; k < 4; ++k) r.c[k] = in.c[k] + t * (out.c[k] - in.c[k]);
  return r;
}

}  // namespace

void ClipAndRasterise(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c) {
  constexpr int kMax = 12;
  HVertex poly[kMax], next[kMax];
  int n = 3;
  const RVertex* src[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    HVertex& h = poly[i];
    h.W = 1.0f / src[i]->q;
    h.X = src[i]->x * h.W;
    h.Y = src[i]->y * h.W;
    if (!std::isfinite(h.X) || !std::isfinite(h.Y) || !std::isfinite(h.W)) return;
    h.u = src[i]->u;
    h.v = src[i]->v;
    for (int k = 0; k < 4; ++k) h.c[k] = src[i]->c[k];
  }
  for (int plane = 0; plane < 5 && n >= 3; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const HVertex& p = poly[i];
      const HVertex& q = poly[(i + 1) % n];
      const float dp = ClipDistance(p, plane), dq = ClipDistance(q, plane);
      if (dp >= 0.0f) next[m++] = p;
      if ((dp >= 0.0f) != (dq >= 0.0f)) {
        next[m++] = dp >= 0.0f ? Intersect(p, dp, q, dq) : Intersect(q, dq, p, dp);
      }
    }
    n = m;
    std::copy(next, next + n, poly);
  }
  if (n < 3) return;
  RVertex out[kMax];
  for (int i = 0; i < n; ++i) {
    const HVertex& h = poly[i];
    RVertex& r = out[i];
    r.q = 1.0f / h.W;
    r.x = h.X / h.W;
    r.y = h.Y / h.W;
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.q)) return;
    r.x = std::clamp(r.x, -kProjectedLimit, kProjectedLimit);
    r.y = std::clamp(r.y, -kProjectedLimit, kProjectedLimit);
    r.u = h.u;
    r.v = h.v;
    for (int k = 0; k < 4; ++k) r.c[k] = std::clamp(h.c[k], 0.0f, 255.0f);
  }
  for (int i = 1; i + 1 < n; ++i) RasteriseTriangle(ctx, out[0], out[i], out[i + 1]);
}

}  // namespace lv::gfx::raster
