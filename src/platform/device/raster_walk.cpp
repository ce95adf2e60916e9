// Edges and row walkers of the software rasteriser: the exact edge
// functions on 1/256-pixel positions, stepped row by row without divisions,
// and the spans they bound handed to a pixel pipeline in batches.
#include <algorithm>
#include <type_traits>

#include "platform/device/raster_setup.h"
#include "platform/device/uniform_tiles.h"

namespace lv::gfx::raster {
namespace {

constexpr int64_t kPrefetchRows = 2;
// Primitives at most this many pixels wide and high have all their rows
// prefetched before the first is shaded.
constexpr int64_t kSmallPrimitive = 64;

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

}  // namespace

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
  t.flipped = area < 0;
  for (int i = 0; i < 3; ++i) t.edge[i] = MakeEdge(X[order[i]], Y[order[i]], X[order[i + 1]], Y[order[i + 1]]);
  t.minX = CeilPixel(std::min({X[0], X[1], X[2]}));
  t.maxX = FloorPixel(std::max({X[0], X[1], X[2]}));
  t.minY = CeilPixel(std::min({Y[0], Y[1], Y[2]}));
  t.maxY = FloorPixel(std::max({Y[0], Y[1], Y[2]}));
  return true;
}

namespace {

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
  // Without a branch: whether a row carries follows the edge's slope, in no
  // pattern a branch predictor learns.
  void Step() {
    q += qStep;
    r += rStep;
    const int64_t carry = static_cast<int64_t>(r >= d);
    q += carry;
    r -= d & -carry;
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
#pragma GCC unroll 4
      for (const BoundStepper& b : lower) lo = std::max(lo, -b.q);
#pragma GCC unroll 4
      for (const BoundStepper& b : upper) hi = std::min(hi, b.q);
      if (lo <= hi) batch.Add(y, lo, hi + 1);
    }
#pragma GCC unroll 4
    for (BoundStepper& b : lower) b.Step();
#pragma GCC unroll 4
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
bool WalkConvexQuad(const DrawContext& ctx, SpanBatch& batch, const ConvexQuad& q, const Triangle& t1,
                    const Triangle& t2, int64_t row0, int64_t row1, int64_t left, int64_t right, int64_t prefetchLeft,
                    int64_t prefetchRight, Special&& special) {
  // Chosen by address, so that no branch guesses at which triangle.
  const Edge* const of[6] = {&t1.edge[0], &t1.edge[1], &t1.edge[2], &t2.edge[0], &t2.edge[1], &t2.edge[2]};
  Edge outer[4];
  for (int k = 0; k < 4; ++k) outer[k] = *of[q.outer[k]];
  SideEdges sides(outer, 4, row0, row1);
  sides.Start(row0);
  return WalkSides<true>(ctx, batch, sides, row0, row1, left, right, prefetchLeft, prefetchRight, q.specialRow,
                         special);
}

}  // namespace

// Shades rows [row0, row1] of one or two triangles with one set-up.
void WalkRows(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, const Triangle* t1, const Triangle* t2,
              int64_t row0, int64_t row1, const ConvexQuad* quad) {
  const int64_t right = ctx.target.width - 1;
  // Sprites land anywhere on a surface far larger than the caches: ask for
  // the rows to come before shading them.
  const int64_t prefetchLeft = std::max<int64_t>(0, std::min(t1->minX, t2 != nullptr ? t2->minX : t1->minX));
  const int64_t prefetchRight = std::min(right, std::max(t1->maxX, t2 != nullptr ? t2->maxX : t1->maxX));
  if (ctx.target.uniform != nullptr) MarkChanged(*ctx.target.uniform, prefetchLeft, prefetchRight, row0, row1);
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
    if (WalkConvexQuad(ctx, batch, *quad, *t1, *t2, row0, row1, std::min(left1, left2), std::max(right1, right2),
                       pLeft, pRight, special)) {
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

namespace {

// The value a pixel holding before gets from a constant, untextured
// pipeline: the pipeline itself run on one pixel, with one value remembered.
class ConstantResult {
 public:
  ConstantResult(const SpanSetup& s, SpanFunction fn) : setup_(s), fn_(fn) {
    setup_.target = &pixel_;
    setup_.pitch = 1;
    setup_.width = 1;
    setup_.originX = 0;
    setup_.originY = 0;
  }
  uint32_t Of(uint32_t before) {
    if (!known_ || before != before_) {
      pixel_ = before;
      const raster::Span span{0, 0, 1};
      fn_(setup_, &span, 1);
      before_ = before;
      after_ = pixel_;
      known_ = true;
    }
    return after_;
  }

 private:
  SpanSetup setup_;
  SpanFunction fn_;
  uint32_t pixel_ = 0, before_ = 0, after_ = 0;
  bool known_ = false;
};

// A rectangle of one colour over tiles whose uniform values are known: the
// tiles it would leave as they are are skipped, the rest shaded in runs of
// neighbouring tiles, and what each tile holds afterwards noted.
void WalkConstantRectangle(UniformTiles& tiles, const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right,
                           int64_t top, int64_t bottom) {
  SpanBatch batch(s, fn);
  ConstantResult result(s, fn);
  // Replacing writes one value whatever the pixels held.
  const bool replaces = s.blend == BlendKind::Replace;
  const int64_t th = tiles.tileRows, tw = kUniformTileWidth;
  for (int64_t r = top / th; r * th < bottom; ++r) {
    const int64_t y0 = std::max(top, r * th), y1 = std::min(bottom, (r + 1) * th);
    const bool allRows = y0 == r * th && y1 == std::min<int64_t>(tiles.height, (r + 1) * th);
    int64_t runLeft = -1, runRight = -1;
    const auto shadeRun = [&] {
      if (runLeft < 0) return;
      for (int64_t y = y0; y < y1; ++y) batch.Add(y, runLeft, runRight);
      runLeft = -1;
    };
    for (int64_t c = left / tw; c * tw < right; ++c) {
      const int64_t x0 = std::max(left, c * tw), x1 = std::min(right, (c + 1) * tw);
      const bool whole = allRows && x0 == c * tw && x1 == std::min<int64_t>(tiles.width, (c + 1) * tw);
      const size_t i = tiles.Index(c, r);
      if (tiles.uniform[i] != 0) {
        const uint32_t after = result.Of(tiles.value[i]);
        if (after == tiles.value[i]) {
          shadeRun();
          continue;
        }
        if (whole) {
          tiles.value[i] = after;
        } else {
          tiles.uniform[i] = 0;
        }
      } else if (whole && replaces) {
        tiles.uniform[i] = 1;
        tiles.value[i] = result.Of(0);
      }
      if (runLeft < 0) runLeft = x0;
      runRight = x1;
    }
    shadeRun();
  }
}

}  // namespace

// Shades rows [top, bottom) of columns [left, right).
void WalkRectangle(const RasterTarget& target, const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right,
                   int64_t top, int64_t bottom) {
  UniformTiles* const tiles = target.uniform;
  if (tiles != nullptr && tiles->Describes(target.width, target.height)) {
    if (!s.textured && !s.gouraud) {
      WalkConstantRectangle(*tiles, s, fn, left, right, top, bottom);
      return;
    }
    MarkChanged(*tiles, left, right - 1, top, bottom - 1);
  }
  SpanBatch batch(s, fn);
  for (int64_t y = top; y < bottom; ++y) batch.Add(y, left, right);
}

}  // namespace lv::gfx::raster

namespace lv::gfx {

void ShadeRecorded(const RasterTarget& target, const raster::RecordedPrimitive& p, int64_t row0, int64_t row1) {
  row0 = std::max<int64_t>(row0, p.row0);
  row1 = std::min<int64_t>(row1, p.row1);
  if (row0 > row1) return;
  raster::DrawContext ctx;
  ctx.target = target;
  using raster::PrimitiveKind;
  switch (p.kind) {
    case PrimitiveKind::Rectangle:
      raster::WalkRectangle(target, p.setup, p.fn, p.left, p.right, row0, row1 + 1);
      break;
    case PrimitiveKind::Triangle:
      raster::WalkRows(ctx, p.setup, p.fn, &p.t1, nullptr, row0, row1);
      break;
    case PrimitiveKind::Pair:
      raster::WalkRows(ctx, p.setup, p.fn, &p.t1, &p.t2, row0, row1);
      break;
    case PrimitiveKind::ConvexPair:
      raster::WalkRows(ctx, p.setup, p.fn, &p.t1, &p.t2, row0, row1, &p.quad);
      break;
  }
}

}  // namespace lv::gfx
