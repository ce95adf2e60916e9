// Primitive set-up of the software rasteriser: vertex normalisation,
// homogeneous clipping, the exact fill rule on 1/256-pixel positions, edge
// walking into row spans, quad merging and the attribute planes handed to the
// pixel pipelines of span_pipeline.h.
#include "platform/device/raster.h"

#if LUMIVANTA_SIMD
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "platform/device/raster_primitive.h"
#include "platform/device/span_pipeline.h"

namespace lv::gfx {
namespace {

using raster::BlendKind;
using raster::ConvexQuad;
using raster::Edge;
using raster::PrimitiveKind;
using raster::RecordedPrimitive;
using raster::Triangle;
using raster::Factor;
using raster::Plane;
using raster::SpanFunction;
using raster::SpanSetup;

constexpr float kMinW = 1e-5f;
constexpr int64_t kPrefetchRows = 2;
// Primitives at most this many pixels wide and high have all their rows
// prefetched before the first is shaded.
constexpr int64_t kSmallPrimitive = 64;
// Positions a clipped polygon may reach after projection; a little past the
// guard band so rounding never matters, well inside the int64 edge range.
constexpr float kProjectedLimit = 2.0f * kGuardBand;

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

RVertex Prepare(const ScreenVertex& s, bool alphaFromDiffuse) {
  RVertex r;  // every field written below
  r.x = s.x;
  r.y = s.y;
  r.q = (s.rhw == 0.0f || !std::isfinite(s.rhw)) ? 1.0f : s.rhw;
  r.u = s.u;
  r.v = s.v;
  for (int k = 0; k < 4; ++k) r.c[k] = static_cast<float>((s.diffuse >> (8 * k)) & 255u);
  if (!alphaFromDiffuse) r.c[raster::kAlpha] = 255.0f;
  return r;
}

bool PositionFinite(const RVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool Direct(const RVertex& v) { return v.q > 0.0f && std::fabs(v.x) <= kGuardBand && std::fabs(v.y) <= kGuardBand; }

int64_t FloorDiv(int64_t a, int64_t d) {                     // d > 0
  if (a >= INT32_MIN && a <= INT32_MAX && d <= INT32_MAX) {  // the common case, and a faster division
    const int32_t a32 = static_cast<int32_t>(a), d32 = static_cast<int32_t>(d);
    int32_t q = a32 / d32;
    if ((a32 % d32) != 0 && a32 < 0) --q;
    return q;
  }
  int64_t q = a / d;
  if ((a % d) != 0 && a < 0) --q;
  return q;
}

// To 1/256 pixel, rounding to nearest even (the processor's default mode);
// |v| stays within twice the guard band, so the result fits 32 bits.
int64_t Snap(float v) {
#if LUMIVANTA_SIMD
  return _mm_cvtss_si32(_mm_set_ss(v * 256.0f));
#else
  return static_cast<int64_t>(std::nearbyint(v * 256.0f));
#endif
}

int64_t CeilPixel(int64_t fixed) { return (fixed + 255) >> 8; }
int64_t FloorPixel(int64_t fixed) { return fixed >> 8; }

Edge MakeEdge(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
  const int64_t dX = xb - xa, dY = yb - ya;
  Edge e;  // every field written below
  e.A = -dY;
  e.B = dX;
  const bool topLeft = e.A > 0 || (e.A == 0 && e.B > 0);
  const int64_t c0 = dY * xa - dX * ya + (topLeft ? 0 : -1);
  e.C = c0 >> 8;  // floor division by 256
  return e;
}

int64_t Area2(const int64_t* X, const int64_t* Y) {
  return (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
}

// False for a zero-area triangle.
bool SetupTriangle(const int64_t* X, const int64_t* Y, Triangle& t) {
  const int64_t area = Area2(X, Y);
  if (area == 0) return false;
  int b = 1, c = 2;
  if (area < 0) std::swap(b, c);
  const int order[4] = {0, b, c, 0};
  for (int i = 0; i < 3; ++i) {
    t.from[i] = order[i];
    t.to[i] = order[i + 1];
    t.edge[i] = MakeEdge(X[order[i]], Y[order[i]], X[order[i + 1]], Y[order[i + 1]]);
  }
  t.minX = CeilPixel(std::min({X[0], X[1], X[2]}));
  t.maxX = FloorPixel(std::max({X[0], X[1], X[2]}));
  t.minY = CeilPixel(std::min({Y[0], Y[1], Y[2]}));
  t.maxY = FloorPixel(std::max({Y[0], Y[1], Y[2]}));
  return true;
}

// Walks one edge down the rows: the bound it puts on the span of each row,
// kept as quotient and remainder of (B * row + C) / d so that no row needs a
// division. Left uninitialised on purpose: Start sets every field, and
// walkers are made per primitive in the hot path.
struct BoundStepper {
  int64_t q, r, qStep, rStep, d;

  void Start(const Edge& e, int64_t row, int64_t divisor) {
    const int64_t value = e.B * row + e.C;
    d = divisor;
    q = FloorDiv(value, d);
    r = value - q * d;
    qStep = FloorDiv(e.B, d);
    rStep = e.B - qStep * d;
  }
  // For an edge known to bound from one side: d = |A| > 0.
  void Init(const Edge& e, int64_t row) { Start(e, row, e.A > 0 ? e.A : -e.A); }
  void Step() {
    q += qStep;
    r += rStep;
    const bool carry = r >= d;
    q += carry ? 1 : 0;
    r -= carry ? d : 0;
  }
};

// Any edge: a lower bound -q (A > 0), an upper bound q (A < 0), or, for a
// flat edge, B * row + C itself (d = 1) letting the whole row in or nothing.
struct EdgeStepper : BoundStepper {
  int mode;  // +1: lower bound -q, -1: upper bound q, 0: flat

  void Init(const Edge& e, int64_t row) {
    mode = e.A > 0 ? 1 : e.A < 0 ? -1 : 0;
    Start(e, row, mode == 0 ? 1 : (e.A > 0 ? e.A : -e.A));
  }
  int64_t Lower() const { return mode > 0 ? -q : INT64_MIN; }
  int64_t Upper() const { return mode < 0 ? q : (mode == 0 && q < 0) ? INT64_MIN : INT64_MAX; }
};

struct TriangleWalker {
  EdgeStepper e[3];
  void Init(const Triangle& t, int64_t row) {
    for (int i = 0; i < 3; ++i) e[i].Init(t.edge[i], row);
  }
  // The span [lo, hi] of the current row within [left, right]; empty when lo > hi.
  void Span(int64_t left, int64_t right, int64_t& lo, int64_t& hi) const {
    lo = std::max(std::max(left, e[0].Lower()), std::max(e[1].Lower(), e[2].Lower()));
    hi = std::min(std::min(right, e[0].Upper()), std::min(e[1].Upper(), e[2].Upper()));
  }
  void Step() {
    e[0].Step();
    e[1].Step();
    e[2].Step();
  }
};

// The rows [row0, row1] narrowed to those a flat edge (A = 0) lets in:
// B * row + C >= 0. Empty when row0 > row1.
void LimitRows(const Edge& e, int64_t& row0, int64_t& row1) {
  if (e.B > 0) {
    row0 = std::max(row0, -FloorDiv(e.C, e.B));
  } else if (e.B < 0) {
    row1 = std::min(row1, FloorDiv(e.C, -e.B));
  } else if (e.C < 0) {
    row1 = row0 - 1;
  }
}

// The span of row y of a triangle, from scratch.
void DirectSpan(const Triangle& t, int64_t y, int64_t left, int64_t right, int64_t& lo, int64_t& hi) {
  lo = left;
  hi = right;
  for (const Edge& e : t.edge) {
    const int64_t value = e.B * y + e.C;
    if (e.A > 0) {
      lo = std::max(lo, -FloorDiv(value, e.A));
    } else if (e.A < 0) {
      hi = std::min(hi, FloorDiv(value, -e.A));
    } else if (value < 0) {
      hi = lo - 1;
    }
  }
}

// Collects the spans of one primitive and hands them to its pipeline in
// batches, so that the pipeline sets up its constants once per batch.
class SpanBatch {
 public:
  SpanBatch(const SpanSetup& s, SpanFunction fn) : setup_(s), fn_(fn) {}
  ~SpanBatch() { Flush(); }
  void Add(int64_t y, int64_t x0, int64_t x1) {
    spans_[count_++] = {static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
    if (count_ == kCapacity) Flush();
  }
  void Flush() {
    if (count_ > 0) fn_(setup_, spans_, count_);
    count_ = 0;
  }

 private:
  static constexpr int kCapacity = 64;
  const SpanSetup& setup_;
  SpanFunction fn_;
  raster::Span spans_[kCapacity];  // filled before use
  int count_ = 0;
};

bool UsableTexture(const Surface* t) {
  return t != nullptr && t->width > 0 && t->height > 0 && t->width <= 32768 && t->height <= 32768 &&
         t->pixels.size() >= static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
}

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

Factor ToFactor(BlendFactorKind k) {
  switch (k) {
    case BlendFactorKind::Zero:
      return Factor::Zero;
    case BlendFactorKind::One:
      return Factor::One;
    case BlendFactorKind::SrcAlpha:
      return Factor::SrcAlpha;
    case BlendFactorKind::InvSrcAlpha:
      return Factor::InvSrcAlpha;
  }
  return Factor::One;
}

// What stays the same for every primitive of one draw call.
struct DrawContext {
  RasterTarget target;
  SpanSetup base;
  RasterLevel level = RasterLevel::Scalar;
  bool alphaFromDiffuse = true;
  // Set: primitives are recorded there instead of shaded.
  PrimitiveRecording* record = nullptr;
};

DrawContext MakeContext(const RasterTarget& target, const RasterState& state) {
  DrawContext ctx;
  ctx.target = target;
  ctx.level = ResolveRasterLevel(state.level);
  ctx.alphaFromDiffuse = state.alphaFromDiffuse;
  SpanSetup& s = ctx.base;
  s.target = target.pixels;
  s.pitch = target.pitch;
  s.width = target.width;
  if (!state.blendEnable) {
    s.srcFactor = Factor::One;
    s.dstFactor = Factor::Zero;
  } else {
    s.srcFactor = ToFactor(state.srcBlend);
    s.dstFactor = ToFactor(state.dstBlend);
  }
  if (s.srcFactor == Factor::One && s.dstFactor == Factor::Zero) {
    s.blend = BlendKind::Replace;
  } else if (s.srcFactor == Factor::SrcAlpha && s.dstFactor == Factor::One) {
    s.blend = BlendKind::Additive;
  } else if (s.srcFactor == Factor::SrcAlpha && s.dstFactor == Factor::InvSrcAlpha) {
    s.blend = BlendKind::Alpha;
  } else {
    s.blend = BlendKind::Generic;
  }
  if (UsableTexture(state.texture)) {
    const Surface& t = *state.texture;
    s.textured = true;
    s.texels = t.pixels.data();
    s.texWidth = t.width;
    s.texHeight = t.height;
    s.texPow2 = IsPow2(t.width) && IsPow2(t.height);
    int shift = 0;
    while ((1 << shift) < t.width) ++shift;
    s.texShiftW = shift;
    s.uScale = static_cast<float>(t.width) * 256.0f;
    s.vScale = static_cast<float>(t.height) * 256.0f;
    if (s.texPow2) s.greyQuads = state.textureGreyQuads;
  }
  return ctx;
}

SpanFunction PickSpan(const DrawContext& ctx, const SpanSetup& s) {
  SpanFunction fn = nullptr;
  if (ctx.level == RasterLevel::Avx2) fn = raster::SelectSpanAvx2(s);
  if (fn == nullptr && (ctx.level == RasterLevel::Avx2 || ctx.level == RasterLevel::Sse2)) {
    fn = raster::SelectSpanSse2(s);
  }
  return fn != nullptr ? fn : raster::ShadeSpanReference;
}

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

// What varies over a primitive: the colour (Gouraud shading) and q
// (perspective-correct interpolation). Bitwise equality keeps the decision
// exact, so that equal corners always give a constant or affine primitive.
struct Attributes {
  bool gouraud = false;
  bool perspective = false;
};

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

float Relative(int64_t fixed, int64_t originPixel) {
  return static_cast<float>(fixed - originPixel * 256) * (1.0f / 256.0f);
}

// Rows of a triangle or convex quad with kLower edges bounding its spans
// from the left and kUpper from the right. Level edges have narrowed the rows
// of a triangle already; a quad's rows outside [open0, open1] get no span,
// and the rows through the ends of its diagonal go to special(y) instead.
template <int kLower, int kUpper, bool kQuad, class Special>
void WalkBoundedRows(const DrawContext& ctx, SpanBatch& batch, const BoundStepper* lowerIn,
                     const BoundStepper* upperIn, int64_t row0, int64_t row1, int64_t left, int64_t right,
                     int64_t prefetchLeft, int64_t prefetchRight, int64_t open0, int64_t open1,
                     const int64_t* specialRow, Special&& special) {
  BoundStepper lower[kLower], upper[kUpper];
  std::copy(lowerIn, lowerIn + kLower, lower);
  std::copy(upperIn, upperIn + kUpper, upper);
  for (int64_t y = row0; y <= row1; ++y) {
    if (y + kPrefetchRows <= row1 && prefetchLeft <= prefetchRight) {
      const uint32_t* ahead = ctx.target.pixels + (y + kPrefetchRows) * ctx.target.pitch;
      for (int64_t x = prefetchLeft; x <= prefetchRight + 15; x += 16) __builtin_prefetch(ahead + x, 1);
    }
    if (kQuad && (y == specialRow[0] || y == specialRow[1])) {
      special(y);
    } else if (!kQuad || (y >= open0 && y <= open1)) {
      int64_t lo = left, hi = right;
      for (const BoundStepper& b : lower) lo = std::max(lo, -b.q);
      for (const BoundStepper& b : upper) hi = std::min(hi, b.q);
      if (lo <= hi) batch.Add(y, lo, hi + 1);
    }
    for (BoundStepper& b : lower) b.Step();
    for (BoundStepper& b : upper) b.Step();
  }
}

// The edges of a triangle or convex quad sorted into left and right
// bounds; the level ones narrow the rows to [open0, open1].
struct SideEdges {
  Edge lowerEdge[4], upperEdge[4];     // filled up to nLower, nUpper
  BoundStepper lower[4], upper[4];     // set by Start
  int nLower = 0, nUpper = 0;
  int64_t open0, open1;

  SideEdges(const Edge* edges, int n, int64_t row0, int64_t row1) : open0(row0), open1(row1) {
    for (int i = 0; i < n; ++i) {
      if (edges[i].A == 0) LimitRows(edges[i], open0, open1);
      if (edges[i].A > 0) lowerEdge[nLower++] = edges[i];
      if (edges[i].A < 0) upperEdge[nUpper++] = edges[i];
    }
  }
  // The steppers, set for the first row to walk.
  void Start(int64_t row) {
    for (int i = 0; i < nLower; ++i) lower[i].Init(lowerEdge[i], row);
    for (int i = 0; i < nUpper; ++i) upper[i].Init(upperEdge[i], row);
  }
};

// Runs WalkBoundedRows for the numbers of side edges at hand; false when
// no instantiation serves them.
template <bool kQuad, class Special>
bool WalkSides(const DrawContext& ctx, SpanBatch& batch, const SideEdges& e, int64_t row0, int64_t row1,
               int64_t left, int64_t right, int64_t prefetchLeft, int64_t prefetchRight, const int64_t* specialRow,
               Special&& special) {
  const auto walk = [&](auto lowerCount, auto upperCount) {
    WalkBoundedRows<decltype(lowerCount)::value, decltype(upperCount)::value, kQuad>(
        ctx, batch, e.lower, e.upper, row0, row1, left, right, prefetchLeft, prefetchRight, e.open0, e.open1,
        specialRow, special);
    return true;
  };
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  using Three = std::integral_constant<int, 3>;
  switch (e.nLower * 4 + e.nUpper) {
    case 1 * 4 + 1:
      return walk(One{}, One{});
    case 1 * 4 + 2:
      return walk(One{}, Two{});
    case 2 * 4 + 1:
      return walk(Two{}, One{});
    case 2 * 4 + 2:
      return kQuad && walk(Two{}, Two{});
    case 1 * 4 + 3:
      return kQuad && walk(One{}, Three{});
    case 3 * 4 + 1:
      return kQuad && walk(Three{}, One{});
    default:
      return false;
  }
}

// Walks one triangle by the edges that bound each side; false when its
// edges fall into no case handled here (then nothing has been drawn).
bool WalkTriangle(const DrawContext& ctx, SpanBatch& batch, const Triangle& t, int64_t row0, int64_t row1,
                  int64_t left, int64_t right, int64_t prefetchLeft, int64_t prefetchRight) {
  SideEdges sides(t.edge, 3, row0, row1);
  if (sides.open0 > sides.open1) return true;
  sides.Start(sides.open0);
  return WalkSides<false>(ctx, batch, sides, sides.open0, sides.open1, left, right, prefetchLeft, prefetchRight,
                          nullptr, [](int64_t) {});
}

// The same for a convex quad by its four outer edges. Every row of
// [row0, row1] is stepped, so that the rows through the ends of its diagonal
// can be taken from the two triangles by special(y).
template <class Special>
bool WalkConvexQuad(const DrawContext& ctx, SpanBatch& batch, const ConvexQuad& q, int64_t row0, int64_t row1,
                    int64_t left, int64_t right, int64_t prefetchLeft, int64_t prefetchRight, Special&& special) {
  SideEdges sides(q.outer, 4, row0, row1);
  sides.Start(row0);
  return WalkSides<true>(ctx, batch, sides, row0, row1, left, right, prefetchLeft, prefetchRight, q.specialRow,
                         special);
}

// Shades rows [row0, row1] of one or two triangles with one set-up.
void WalkRows(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, const Triangle* t1, const Triangle* t2,
              int64_t row0, int64_t row1, const ConvexQuad* quad = nullptr) {
  const int64_t right = ctx.target.width - 1;
  // Sprites land anywhere on a surface far larger than the caches: ask for
  // the rows to come before shading them.
  const int64_t prefetchLeft = std::max<int64_t>(0, std::min(t1->minX, t2 != nullptr ? t2->minX : t1->minX));
  const int64_t prefetchRight = std::min(right, std::max(t1->maxX, t2 != nullptr ? t2->maxX : t1->maxX));
  const bool small = row1 - row0 < kSmallPrimitive && prefetchRight - prefetchLeft < kSmallPrimitive;
  if (small && prefetchLeft <= prefetchRight) {
    for (int64_t y = row0; y <= row1; ++y) {
      const uint32_t* line = ctx.target.pixels + y * ctx.target.pitch;
      for (int64_t x = prefetchLeft; x <= prefetchRight + 15; x += 16) __builtin_prefetch(line + x, 1);
    }
  }
  // Larger ones have the columns of their box asked for a few rows ahead.
  const int64_t pLeft = small ? 1 : prefetchLeft, pRight = small ? 0 : prefetchRight;
  SpanBatch batch(s, fn);
  const int64_t left1 = std::max<int64_t>(0, t1->minX), right1 = std::min(right, t1->maxX);
  const int64_t left2 = t2 != nullptr ? std::max<int64_t>(0, t2->minX) : 0;
  const int64_t right2 = t2 != nullptr ? std::min(right, t2->maxX) : -1;
  if (quad != nullptr) {
    const auto special = [&](int64_t y) {
      int64_t lo1, hi1, lo2, hi2;
      DirectSpan(*t1, y, left1, right1, lo1, hi1);
      DirectSpan(*t2, y, left2, right2, lo2, hi2);
      const bool has1 = lo1 <= hi1, has2 = lo2 <= hi2;
      if (has1 && has2 && (hi1 + 1 == lo2 || hi2 + 1 == lo1)) {
        batch.Add(y, std::min(lo1, lo2), std::max(hi1, hi2) + 1);
      } else {
        if (has1) batch.Add(y, lo1, hi1 + 1);
        if (has2) batch.Add(y, lo2, hi2 + 1);
      }
    };
    // Any other pair of edge counts cannot come from a convex quad; the two
    // triangles below serve it all the same.
    if (WalkConvexQuad(ctx, batch, *quad, row0, row1, std::min(left1, left2), std::max(right1, right2), pLeft, pRight,
                       special)) {
      return;
    }
  }
  // A triangle alone (the common case): only its side edges are stepped.
  if (t2 == nullptr) {
    if (WalkTriangle(ctx, batch, *t1, row0, row1, left1, right1, pLeft, pRight)) return;
  }
  TriangleWalker w1, w2;
  w1.Init(*t1, row0);
  if (t2 != nullptr) w2.Init(*t2, row0);
  for (int64_t y = row0; y <= row1; ++y) {
    if (!small && y + kPrefetchRows <= row1 && prefetchLeft <= prefetchRight) {
      const uint32_t* ahead = ctx.target.pixels + (y + kPrefetchRows) * ctx.target.pitch;
      for (int64_t x = prefetchLeft; x <= prefetchRight + 15; x += 16) __builtin_prefetch(ahead + x, 1);
    }
    int64_t lo1, hi1;
    w1.Span(left1, right1, lo1, hi1);
    w1.Step();
    if (t2 == nullptr) {
      if (lo1 <= hi1) batch.Add(y, lo1, hi1 + 1);
      continue;
    }
    int64_t lo2, hi2;
    w2.Span(left2, right2, lo2, hi2);
    w2.Step();
    // Usually one span is empty or the two touch: then they make one run,
    // found without branching.
    const bool has1 = lo1 <= hi1, has2 = lo2 <= hi2;
    const bool touch = hi1 + 1 == lo2 || hi2 + 1 == lo1;
    if (!(has1 && has2) || touch) {
      const int64_t lo = std::min(has1 ? lo1 : INT64_MAX, has2 ? lo2 : INT64_MAX);
      const int64_t hi = std::max(has1 ? hi1 : INT64_MIN, has2 ? hi2 : INT64_MIN);
      if (has1 || has2) batch.Add(y, lo, hi + 1);
    } else {
      // Apart or overlapping: per pixel, the first triangle comes first.
      batch.Add(y, lo1, hi1 + 1);
      batch.Add(y, lo2, hi2 + 1);
    }
  }
}

// Shades rows [top, bottom) of columns [left, right).
void WalkRectangle(const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  SpanBatch batch(s, fn);
  for (int64_t y = top; y < bottom; ++y) batch.Add(y, left, right);
}

RecordedPrimitive& Record(const DrawContext& ctx, PrimitiveKind kind, const SpanSetup& s, SpanFunction fn,
                          int64_t row0, int64_t row1) {
  RecordedPrimitive& p = ctx.record->primitives.emplace_back();
  p.kind = kind;
  p.row0 = static_cast<int32_t>(row0);
  p.row1 = static_cast<int32_t>(row1);
  p.fn = fn;
  p.setup = s;
  return p;
}

// WalkRows now, or recorded for later.
void EmitRows(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, const Triangle* t1, const Triangle* t2,
              int64_t row0, int64_t row1, const ConvexQuad* quad = nullptr) {
  if (ctx.record == nullptr) {
    WalkRows(ctx, s, fn, t1, t2, row0, row1, quad);
    return;
  }
  const PrimitiveKind kind = t2 == nullptr      ? PrimitiveKind::Triangle
                             : quad == nullptr ? PrimitiveKind::Pair
                                               : PrimitiveKind::ConvexPair;
  RecordedPrimitive& p = Record(ctx, kind, s, fn, row0, row1);
  p.t1 = *t1;
  if (t2 != nullptr) p.t2 = *t2;
  if (quad != nullptr) p.quad = *quad;
}

void EmitRectangle(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right,
                   int64_t top, int64_t bottom) {
  if (top >= bottom) return;
  if (ctx.record == nullptr) {
    WalkRectangle(s, fn, left, right, top, bottom);
    return;
  }
  RecordedPrimitive& p = Record(ctx, PrimitiveKind::Rectangle, s, fn, top, bottom - 1);
  p.left = static_cast<int32_t>(left);
  p.right = static_cast<int32_t>(right);
}

// Work that cannot change a pixel is left out. Colour is always modulated by
// the texture, so a constant black colour is black whatever the texel, and
// the alpha never comes from the texture: such a primitive is an untextured
// fill. Alpha blending at a constant alpha of 255 is Mul255(src, 255) +
// Mul255(dst, 0) = src, a plain store. Blending a constant colour of alpha
// zero over the target, or adding black, leaves every pixel as it was.
void SimplifyConstant(SpanSetup& s) {
  if (s.gouraud) return;
  if (s.textured && (s.constantColour & 0x00FFFFFFu) == 0) {
    s.textured = false;
    s.greyQuads = nullptr;
  }
  if (s.blend == BlendKind::Alpha && (s.constantColour >> 24) == 255) {
    s.blend = BlendKind::Replace;
    s.srcFactor = Factor::One;
    s.dstFactor = Factor::Zero;
  }
}

bool ChangesNothing(const SpanSetup& s) {
  if (s.gouraud) return false;
  const uint32_t alpha = s.constantColour >> 24;
  if (s.blend == BlendKind::Alpha) return alpha == 0;
  if (s.blend == BlendKind::Additive) return alpha == 0 || (!s.textured && (s.constantColour & 0x00FFFFFFu) == 0);
  return false;
}

// Direct rasterisation of one triangle whose vertices are all in the guard
// band with q > 0 (or come out of the clipper).
void RasteriseTriangle(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c) {
  const RVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = Snap(v[i]->x);
    Y[i] = Snap(v[i]->y);
  }
  Triangle t;
  if (!SetupTriangle(X, Y, t)) return;
  const int64_t row0 = std::max<int64_t>(0, t.minY), row1 = std::min<int64_t>(ctx.target.height - 1, t.maxY);
  const int64_t col0 = std::max<int64_t>(0, t.minX), col1 = std::min<int64_t>(ctx.target.width - 1, t.maxX);
  if (row0 > row1 || col0 > col1) return;

  SpanSetup s = ctx.base;
  s.originX = static_cast<int32_t>(col0);
  s.originY = static_cast<int32_t>(row0);
  const Attributes attr = Classify(v, 3);
  s.gouraud = attr.gouraud;
  s.perspective = attr.perspective;
  float xr[3], yr[3];
  for (int i = 0; i < 3; ++i) {
    xr[i] = Relative(X[i], col0);
    yr[i] = Relative(Y[i], row0);
  }
  ConstantColour(s, v);
  SimplifyConstant(s);
  if (ChangesNothing(s)) return;
  BuildPlanes(s, v, xr, yr, static_cast<float>(Area2(X, Y)) * (1.0f / 65536.0f));
  EmitRows(ctx, s, PickSpan(ctx, s), &t, nullptr, row0, row1);
}

// An axis-aligned rectangle split along a diagonal: the fill rule reduces to
// [ceil(left), ceil(right)) x [ceil(top), ceil(bottom)).
bool IsRectangle(const int64_t* X, const int64_t* Y, int shared0, int shared1) {
  const int64_t x0 = std::min({X[0], X[1], X[2], X[3]}), x1 = std::max({X[0], X[1], X[2], X[3]});
  const int64_t y0 = std::min({Y[0], Y[1], Y[2], Y[3]}), y1 = std::max({Y[0], Y[1], Y[2], Y[3]});
  if (x0 == x1 || y0 == y1) return false;
  int seen = 0;
  for (int i = 0; i < 4; ++i) {
    if ((X[i] != x0 && X[i] != x1) || (Y[i] != y0 && Y[i] != y1)) return false;
    seen |= 1 << ((X[i] == x1 ? 1 : 0) + (Y[i] == y1 ? 2 : 0));
  }
  return seen == 15 && X[shared0] != X[shared1] && Y[shared0] != Y[shared1];
}

int64_t Cross(const int64_t* X, const int64_t* Y, int a, int b, int p) {
  return (X[b] - X[a]) * (Y[p] - Y[a]) - (Y[b] - Y[a]) * (X[p] - X[a]);
}

// For corners X, Y (quad slots 0..3), the first triangle on slots 0..2, the
// second on slots second[0..2], sharing slots shared[0..1]: the outer edges
// when the quad is strictly convex with the shared edge as its diagonal.
bool MakeConvexQuad(const int64_t* X, const int64_t* Y, const Triangle& t1, const int* second, const Triangle& t2,
                    const int* shared, ConvexQuad& q) {
  const int b = shared[0], c = shared[1];
  int a = -1;
  for (int k = 0; k < 3; ++k) {
    if (k != b && k != c) a = k;
  }
  const int64_t sa = Cross(X, Y, b, c, a), sd = Cross(X, Y, b, c, 3);
  const int64_t sb = Cross(X, Y, a, 3, b), sc = Cross(X, Y, a, 3, c);
  if (a < 0 || sa == 0 || sd == 0 || sb == 0 || sc == 0 || (sa > 0) == (sd > 0) || (sb > 0) == (sc > 0)) {
    return false;
  }
  int n = 0;
  auto isShared = [&](int u, int v) { return (u == b && v == c) || (u == c && v == b); };
  for (int i = 0; i < 3; ++i) {
    if (!isShared(t1.from[i], t1.to[i])) q.outer[n++] = t1.edge[i];
  }
  for (int i = 0; i < 3; ++i) {
    if (!isShared(second[t2.from[i]], second[t2.to[i]]) && n < 4) q.outer[n++] = t2.edge[i];
  }
  if (n != 4) return false;
  q.specialRow[0] = (Y[b] & 255) == 0 ? Y[b] >> 8 : -1;
  q.specialRow[1] = (Y[c] & 255) == 0 ? Y[c] >> 8 : -1;
  return true;
}

// Two triangles (q[0], q[1], q[2]) and (q[s0], q[s1], q[3]) that share the
// edge s0-s1, all four corners direct. Returns false when they do not lie in
// one plane; then nothing has been drawn.
bool RasteriseQuad(const DrawContext& ctx, const RVertex* const* q, const int* second) {
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = Snap(q[i]->x);
    Y[i] = Snap(q[i]->y);
  }
  Triangle t1, t2;
  const int64_t X2[3] = {X[second[0]], X[second[1]], X[second[2]]};
  const int64_t Y2[3] = {Y[second[0]], Y[second[1]], Y[second[2]]};
  if (!SetupTriangle(X, Y, t1) || !SetupTriangle(X2, Y2, t2)) return false;

  const int64_t minX = std::min(t1.minX, t2.minX), maxX = std::max(t1.maxX, t2.maxX);
  const int64_t minY = std::min(t1.minY, t2.minY), maxY = std::max(t1.maxY, t2.maxY);
  const int64_t row0 = std::max<int64_t>(0, minY), row1 = std::min<int64_t>(ctx.target.height - 1, maxY);
  const int64_t col0 = std::max<int64_t>(0, minX), col1 = std::min<int64_t>(ctx.target.width - 1, maxX);

  SpanSetup s = ctx.base;
  s.originX = static_cast<int32_t>(std::clamp<int64_t>(col0, 0, ctx.target.width - 1));
  s.originY = static_cast<int32_t>(std::clamp<int64_t>(row0, 0, ctx.target.height - 1));
  const Attributes attr = Classify(q, 4);
  s.gouraud = attr.gouraud;
  s.perspective = attr.perspective;
  float xr[4], yr[4];
  for (int i = 0; i < 4; ++i) {
    xr[i] = Relative(X[i], s.originX);
    yr[i] = Relative(Y[i], s.originY);
  }
  ConstantColour(s, q);
  SimplifyConstant(s);
  BuildPlanes(s, q, xr, yr, static_cast<float>(Area2(X, Y)) * (1.0f / 65536.0f));
  if ((s.textured || s.gouraud) && !OnPlanes(s, *q[3], xr[3], yr[3], q)) return false;
  if (row0 > row1 || col0 > col1) return true;  // planar, and wholly off the target
  if (ChangesNothing(s)) return true;

  int shared[2], found = 0;
  for (int k = 0; k < 3; ++k) {
    if (second[k] != 3) shared[found++] = second[k];
  }
  const SpanFunction fn = PickSpan(ctx, s);
  if (IsRectangle(X, Y, shared[0], shared[1])) {
    const int64_t left = std::max<int64_t>(0, CeilPixel(std::min({X[0], X[1], X[2], X[3]})));
    const int64_t right = std::min<int64_t>(ctx.target.width, CeilPixel(std::max({X[0], X[1], X[2], X[3]})));
    const int64_t top = std::max<int64_t>(0, CeilPixel(std::min({Y[0], Y[1], Y[2], Y[3]})));
    const int64_t bottom = std::min<int64_t>(ctx.target.height, CeilPixel(std::max({Y[0], Y[1], Y[2], Y[3]})));
    if (left >= right) return true;
    EmitRectangle(ctx, s, fn, left, right, top, bottom);
    return true;
  }
  ConvexQuad convex;
  if (MakeConvexQuad(X, Y, t1, second, t2, shared, convex)) {
    EmitRows(ctx, s, fn, &t1, &t2, row0, row1, &convex);
  } else {
    EmitRows(ctx, s, fn, &t1, &t2, row0, row1);
  }
  return true;
}

// ---- homogeneous clipping ----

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

void DrawOne(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c) {
  if (!PositionFinite(a) || !PositionFinite(b) || !PositionFinite(c)) return;
  if (Direct(a) && Direct(b) && Direct(c)) {
    RasteriseTriangle(ctx, a, b, c);
  } else {
    ClipAndRasterise(ctx, a, b, c);
  }
}

struct TriangleSource {
  PrimitiveType type;
  const uint16_t* indices;
  uint32_t count;        // indices, or vertices when indices is null
  uint32_t vertexCount;  // valid vertex indices are below it

  uint32_t Triangles() const {
    if (type == PrimitiveType::TriangleList) return count / 3;
    return count >= 3 ? count - 2 : 0;
  }
  uint32_t Slot(uint32_t i) const { return indices != nullptr ? indices[i] : i; }
  // False when an index is out of range.
  bool Get(uint32_t t, uint32_t* out) const {
    const uint32_t first = type == PrimitiveType::TriangleList ? 3 * t : t;
    for (int k = 0; k < 3; ++k) {
      out[k] = Slot(first + static_cast<uint32_t>(k));
      if (out[k] >= vertexCount) return false;
    }
    return true;
  }
};

// The vertex of b that is not in a, with b's other two forming an edge of a;
// -1 when the two triangles do not share exactly one edge.
int SharedEdge(const uint32_t* a, const uint32_t* b) {
  if (b[0] == b[1] || b[1] == b[2] || b[0] == b[2]) return -1;
  if (a[0] == a[1] || a[1] == a[2] || a[0] == a[2]) return -1;
  int other = -1, found = 0;
  for (int k = 0; k < 3; ++k) {
    const bool inA = b[k] == a[0] || b[k] == a[1] || b[k] == a[2];
    if (inA) {
      ++found;
    } else {
      other = k;
    }
  }
  return found == 2 ? other : -1;
}

}  // namespace

bool BuildGreyQuads(const Surface& texture, std::vector<uint32_t>& quads) {
  if (!UsableTexture(&texture) || !IsPow2(texture.width) || !IsPow2(texture.height)) return false;
  const int32_t w = texture.width, h = texture.height;
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
    const uint32_t t = texture.pixels[i];
    if (((t >> 16) & 255u) != (t & 255u) || ((t >> 8) & 255u) != (t & 255u)) return false;
  }
  quads.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  auto grey = [&](int32_t x, int32_t y) { return texture.pixels[static_cast<size_t>(y) * w + x] & 255u; };
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y1 = (y + 1) & (h - 1);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x1 = (x + 1) & (w - 1);
      quads[static_cast<size_t>(y) * w + x] =
          grey(x, y) | (grey(x1, y) << 8) | (grey(x, y1) << 16) | (grey(x1, y1) << 24);
    }
  }
  return true;
}

RasterLevel DetectRasterLevel() {
  if (!LUMIVANTA_SIMD) return RasterLevel::Scalar;
  return raster::CpuHasAvx2() ? RasterLevel::Avx2 : RasterLevel::Sse2;
}

RasterLevel ResolveRasterLevel(RasterLevel level) {
  if (level == RasterLevel::Best) return DetectRasterLevel();
  if (level == RasterLevel::Avx2 && !raster::CpuHasAvx2()) return RasterLevel::Sse2;
  return level;
}

void ShadeRecorded(const RasterTarget& target, const RecordedPrimitive& p, int64_t row0, int64_t row1) {
  row0 = std::max<int64_t>(row0, p.row0);
  row1 = std::min<int64_t>(row1, p.row1);
  if (row0 > row1) return;
  DrawContext ctx;
  ctx.target = target;
  switch (p.kind) {
    case PrimitiveKind::Rectangle:
      WalkRectangle(p.setup, p.fn, p.left, p.right, row0, row1 + 1);
      break;
    case PrimitiveKind::Triangle:
      WalkRows(ctx, p.setup, p.fn, &p.t1, nullptr, row0, row1);
      break;
    case PrimitiveKind::Pair:
      WalkRows(ctx, p.setup, p.fn, &p.t1, &p.t2, row0, row1);
      break;
    case PrimitiveKind::ConvexPair:
      WalkRows(ctx, p.setup, p.fn, &p.t1, &p.t2, row0, row1, &p.quad);
      break;
  }
}

uint32_t TriangleCount(PrimitiveType type, const uint16_t* indices, uint32_t vertexCount, uint32_t count) {
  return TriangleSource{type, indices, indices != nullptr ? count : std::min(count, vertexCount), vertexCount}
      .Triangles();
}

// Triangle t - 1 either is skipped or shares no edge with t, so it can never
// be drawn as one primitive with t: whatever came before, t is drawn first.
bool BeginsPiece(PrimitiveType type, const uint16_t* indices, uint32_t vertexCount, uint32_t count, uint32_t t) {
  if (t == 0) return true;
  const TriangleSource source{type, indices, indices != nullptr ? count : std::min(count, vertexCount), vertexCount};
  uint32_t before[3], at[3];
  return !source.Get(t - 1, before) || !source.Get(t, at) || SharedEdge(before, at) < 0;
}

void DrawTriangles(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                   const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count,
                   PrimitiveRecording* record) {
  DrawTriangleRange(target, state, type, vertices, vertexCount, indices, count, 0, UINT32_MAX, record);
}

void DrawTriangleRange(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                       const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count,
                       uint32_t firstTriangle, uint32_t endTriangle, PrimitiveRecording* record) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 || target.pitch < target.width) return;
  if (vertices == nullptr || vertexCount == 0) return;
  DrawContext ctx = MakeContext(target, state);
  ctx.record = record;
  const TriangleSource source{type, indices, indices != nullptr ? count : std::min(count, vertexCount), vertexCount};
  const uint32_t triangles = std::min(source.Triangles(), endTriangle);

  for (uint32_t t = firstTriangle; t < triangles; ++t) {
    uint32_t first[3];
    if (!source.Get(t, first)) continue;
    const RVertex a = Prepare(vertices[first[0]], ctx.alphaFromDiffuse);
    const RVertex b = Prepare(vertices[first[1]], ctx.alphaFromDiffuse);
    const RVertex c = Prepare(vertices[first[2]], ctx.alphaFromDiffuse);

    uint32_t following[3];
    if (t + 1 < triangles && source.Get(t + 1, following)) {
      const int other = SharedEdge(first, following);
      if (other >= 0) {
        const RVertex d = Prepare(vertices[following[other]], ctx.alphaFromDiffuse);
        const RVertex* quad[4] = {&a, &b, &c, &d};
        bool direct = true;
        for (const RVertex* v : quad) direct = direct && PositionFinite(*v) && Direct(*v);
        if (direct) {
          // Corners of the second triangle in its own order, as quad slots.
          int second[3];
          for (int k = 0; k < 3; ++k) {
            const uint32_t slot = following[k];
            second[k] = slot == first[0] ? 0 : slot == first[1] ? 1 : slot == first[2] ? 2 : 3;
          }
          if (RasteriseQuad(ctx, quad, second)) {
            ++t;
            continue;
          }
        }
      }
    }
    DrawOne(ctx, a, b, c);
  }
}

}  // namespace lv::gfx
