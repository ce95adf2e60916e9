// The draw entry of the software rasteriser: a draw call's context, its
// triangles taken in order and paired into quads where they share an edge,
// set-up results drawn at once or recorded, and the choice of pipeline.
#include "platform/device/raster.h"

#include <algorithm>
#include <cmath>

#include "platform/device/raster_setup.h"

namespace lv::gfx::raster {
namespace {

// Turns the vertices of a draw call into shaded rows of the target. DrawTriangleRange builds one
// DrawContext, walks the triangles in order, tries neighbours that share an edge as one quad and
// otherwise draws them singly. Both ways snap positions to 1/256 pixel, fill a copy of the
// context's SpanSetup, drop work without effect and pick a span function. EmitRows and
// EmitRectangle then walk the pixels at once, or append to ctx.record when there is one, keeping
// draw order.
RVertex Prepare(const ScreenVertex& s, bool alphaFromDiffuse) {
  RVertex r;  // every field written below
  r.x = s.x;
  r.y = s.y;
  r.q = (s.rhw == 0.0f || !std::isfinite(s.rhw)) ? 1.0f : s.rhw;
  r.u = s.u;
  r.v = s.v;
  // Channel k is byte k of the word, lowest first: diffuse 0x80FF4020 gives 32, 64, 255, 128.
  for (int k = 0; k < 4; ++k) r.c[k] = static_cast<float>((s.diffuse >> (8 * k)) & 255u);
  if (!alphaFromDiffuse) r.c[raster::kAlpha] = 255.0f;
  return r;
}

bool PositionFinite(const RVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Comparisons with NaN are false, so such a vertex is not direct either. One vertex failing here
// sends its triangle to the clipper and rules out the quad path.
bool Direct(const RVertex& v) { return v.q > 0.0f && std::fabs(v.x) <= kGuardBand && std::fabs(v.y) <= kGuardBand; }

// A texture that fails is treated as none, and the primitive is drawn from its vertex colours. The
// size limit keeps width * 256 at or below 2^23, which a float holds exactly.
bool UsableTexture(const Surface* t) {
  return t != nullptr && t->width > 0 && t->height > 0 && t->width <= 32768 && t->height <= 32768 &&
         t->pixels.size() >= static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
}

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Gathers what stays the same for the whole draw call; each primitive copies ctx.base and adds its
// own origin, planes and colour. The record pointer is set by the caller afterwards.
DrawContext MakeContext(const RasterTarget& target, const RasterState& state) {
  DrawContext ctx;
  ctx.target = target;
  ctx.level = ResolveRasterLevel(state.level);
  ctx.alphaFromDiffuse = state.alphaFromDiffuse;
  SpanSetup& s = ctx.base;
  s.target = target.pixels;
  s.pitch = target.pitch;
  s.width = target.width;
  // Disabled blending is written as One and Zero, so it ends up as Replace just like an enabled
  // blend with those factors.
  if (!state.blendEnable) {
    s.srcFactor = Factor::One;
    s.dstFactor = Factor::Zero;
  } else {
    s.srcFactor = state.srcBlend;
    s.dstFactor = state.dstBlend;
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
    // Only a pointer is kept, so the surface must stay alive and unresized while the set-up, or a
    // recorded copy of it, is in use.
    s.texels = t.pixels.data();
    s.texWidth = t.width;
    s.texHeight = t.height;
    s.texPow2 = IsPow2(t.width) && IsPow2(t.height);
    // The smallest shift with 2^shift >= width: 256 gives 8, 100 gives 7. It equals a
    // multiplication by the width only for powers of two.
    int shift = 0;
    while ((1 << shift) < t.width) ++shift;
    s.texShiftW = shift;
    // Scales u to 1/256 texel: with a width of 64, u = 1 lands at 16384.
    s.uScale = static_cast<float>(t.width) * 256.0f;
    s.vScale = static_cast<float>(t.height) * 256.0f;
    // The table's neighbours wrap by masking, which is right only for power-of-two sizes;
    // BuildGreyQuads refuses the others.
    if (s.texPow2) s.greyQuads = state.textureGreyQuads;
  }
  return ctx;
}

// Tries the widest level first and steps down when a selector has no function for this set-up,
// ending at the reference code. Call it after SimplifyConstant, since the choice depends on the
// final blend and texture fields.
SpanFunction PickSpan(const DrawContext& ctx, const SpanSetup& s) {
  SpanFunction fn = nullptr;
  if (ctx.level == RasterLevel::Avx2) fn = raster::SelectSpanAvx2(s);
  if (fn == nullptr && (ctx.level == RasterLevel::Avx2 || ctx.level == RasterLevel::Sse2)) {
    fn = raster::SelectSpanSse2(s);
  }
  return fn != nullptr ? fn : raster::ShadeSpanReference;
}

// Fills the fields common to all kinds and hands back the new entry for the caller to complete.
// row1 is inclusive. The narrowing is harmless because callers have already clipped the rows to
// the target.
RecordedPrimitive& Record(const DrawContext& ctx, PrimitiveKind kind, const SpanSetup& s, SpanFunction fn,
                          int64_t row0, int64_t row1) {
  RecordedPrimitive& p = ctx.record->primitives.Append();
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
  int64_t left = t1->minX, right = t1->maxX;
  if (t2 != nullptr) {
    left = std::min(left, t2->minX);
    right = std::max(right, t2->maxX);
  }
  // Columns are stored half-open, unlike the rows: on a target 100 wide, a maxX of 120 becomes
  // right = 100. A pair takes the union of both triangles' bounds.
  p.left = static_cast<int32_t>(std::max<int64_t>(left, 0));
  p.right = static_cast<int32_t>(std::min<int64_t>(right, ctx.target.width - 1) + 1);
  // Copied by value, because the triangles and the quad are locals of the caller and are gone when
  // the recording is played.
  p.t1 = *t1;
  if (t2 != nullptr) p.t2 = *t2;
  if (quad != nullptr) p.quad = *quad;
}

// Takes bottom as exclusive and records it as the inclusive row bottom - 1. Empty row ranges are
// dropped here; the caller must already have dropped empty column ranges.
void EmitRectangle(const DrawContext& ctx, const SpanSetup& s, SpanFunction fn, int64_t left, int64_t right,
                   int64_t top, int64_t bottom) {
  if (top >= bottom) return;
  if (ctx.record == nullptr) {
    WalkRectangle(ctx.target, s, fn, left, right, top, bottom);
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
  // With Gouraud shading no single colour stands for the primitive, so none of these shortcuts
  // hold.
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

// Expects SimplifyConstant to have run: it has turned a textured black constant into an untextured
// one, so the additive test for black catches both. Generic blends are not analysed and count as
// changing pixels.
bool ChangesNothing(const SpanSetup& s) {
  if (s.gouraud) return false;
  const uint32_t alpha = s.constantColour >> 24;
  if (s.blend == BlendKind::Alpha) return alpha == 0;
  if (s.blend == BlendKind::Additive) return alpha == 0 || (!s.textured && (s.constantColour & 0x00FFFFFFu) == 0);
  return false;
}

}  // namespace

// Direct rasterisation of one triangle whose vertices are all in the guard
// band with q > 0 (or come out of the clipper).
void RasteriseTriangle(const DrawContext& ctx, const RVertex& a, const RVertex& b, const RVertex& c) {
  const RVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    // Snapping comes before any edge work, so triangles sharing a vertex see identical integer
    // coordinates along their common edge.
    X[i] = Snap(v[i]->x);
    Y[i] = Snap(v[i]->y);
  }
  Triangle t;
  if (!SetupTriangle(X, Y, t)) return;
  // Both ranges are inclusive: minX = -5 and maxX = 3 give columns 0 to 3. A triangle wholly off
  // the target comes out with a reversed range and is dropped.
  const int64_t row0 = std::max<int64_t>(0, t.minY), row1 = std::min<int64_t>(ctx.target.height - 1, t.maxY);
  const int64_t col0 = std::max<int64_t>(0, t.minX), col1 = std::min<int64_t>(ctx.target.width - 1, t.maxX);
  if (row0 > row1 || col0 > col1) return;

  SpanSetup s = ctx.base;
  // The first visible pixel of the bounds is the origin; the vertex offsets passed to BuildPlanes
  // are measured from the same point, so the two must agree.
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
  // The order matters: the constant colour feeds the simplification, and that feeds the test for
  // no effect, which spares building planes for a primitive that would not show.
  ConstantColour(s, v);
  SimplifyConstant(s);
  if (ChangesNothing(s)) return;
  // A product of two 1/256-pixel lengths carries 16 fraction bits. Legs of 10 pixels give 2560 *
  // 2560 = 6553600, and dividing by 65536 leaves 100 in magnitude, twice the area.
  BuildPlanes(s, v, xr, yr, static_cast<float>(Area2(X, Y)) * (1.0f / 65536.0f));
  EmitRows(ctx, s, PickSpan(ctx, s), &t, nullptr, row0, row1);
}

namespace {

// An axis-aligned rectangle split along a diagonal: the fill rule reduces to
// [ceil(left), ceil(right)) x [ceil(top), ceil(bottom)).
bool IsRectangle(const int64_t* X, const int64_t* Y, int shared0, int shared1) {
  const int64_t x0 = std::min({X[0], X[1], X[2], X[3]}), x1 = std::max({X[0], X[1], X[2], X[3]});
  const int64_t y0 = std::min({Y[0], Y[1], Y[2], Y[3]}), y1 = std::max({Y[0], Y[1], Y[2], Y[3]});
  if (x0 == x1 || y0 == y1) return false;
  int seen = 0;
  for (int i = 0; i < 4; ++i) {
    if ((X[i] != x0 && X[i] != x1) || (Y[i] != y0 && Y[i] != y1)) return false;
    // Each corner sets one of four bits, right adding 1 and bottom adding 2 to the bit number. The
    // sum is 15 only when the four points occupy four different corners.
    seen |= 1 << ((X[i] == x1 ? 1 : 0) + (Y[i] == y1 ? 2 : 0));
  }
  // The shared edge must join opposite corners. Along a side, the two triangles would overlap
  // instead of filling the rectangle.
  return seen == 15 && X[shared0] != X[shared1] && Y[shared0] != Y[shared1];
}

// Twice the signed area of a, b, p; the sign tells on which side of the line a-b the point lies,
// and zero means it is on the line. With a = (0, 0), b = (256, 0), p = (0, 256) it is 65536.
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
  // The quad is strictly convex when its diagonals cross: a and slot 3 lie on opposite sides of
  // b-c, and b and c on opposite sides of a-3. A zero means three corners in line and is refused.
  const int64_t sa = Cross(X, Y, b, c, a), sd = Cross(X, Y, b, c, 3);
  const int64_t sb = Cross(X, Y, a, 3, b), sc = Cross(X, Y, a, 3, c);
  if (a < 0 || sa == 0 || sd == 0 || sb == 0 || sc == 0 || (sa > 0) == (sd > 0) || (sb > 0) == (sc > 0)) {
    return false;
  }
  int n = 0;
  auto isShared = [&](int u, int v) { return (u == b && v == c) || (u == c && v == b); };
  // Edges of the first triangle are stored as 0 to 2, those of the second as 3 to 5. Each triangle
  // should contribute two, since the shared edge is left out of both.
  for (int i = 0; i < 3; ++i) {
    if (!isShared(t1.From(i), t1.To(i))) q.outer[n++] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 3; ++i) {
    if (!isShared(second[t2.From(i)], second[t2.To(i)]) && n < 4) q.outer[n++] = static_cast<uint8_t>(3 + i);
  }
  if (n != 4) return false;
  // A shared corner lying exactly on a pixel row is noted: Y = 2560 gives row 10, while Y = 2561
  // gives -1.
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
  // The second triangle keeps its own vertex order, so its edges are set up as they would be if it
  // were drawn alone.
  const int64_t X2[3] = {X[second[0]], X[second[1]], X[second[2]]};
  const int64_t Y2[3] = {Y[second[0]], Y[second[1]], Y[second[2]]};
  if (!SetupTriangle(X, Y, t1) || !SetupTriangle(X2, Y2, t2)) return false;

  const int64_t minX = std::min(t1.minX, t2.minX), maxX = std::max(t1.maxX, t2.maxX);
  const int64_t minY = std::min(t1.minY, t2.minY), maxY = std::max(t1.maxY, t2.maxY);
  const int64_t row0 = std::max<int64_t>(0, minY), row1 = std::min<int64_t>(ctx.target.height - 1, maxY);
  const int64_t col0 = std::max<int64_t>(0, minX), col1 = std::min<int64_t>(ctx.target.width - 1, maxX);

  SpanSetup s = ctx.base;
  // Clamped because the plane test below still runs for a quad off the target: with width 100 and
  // minX = 150 the origin becomes 99.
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
  // The planes come from the first three corners, so the fourth must fall on them for one set-up
  // to serve both triangles. An untextured constant colour has nothing to vary and skips the test.
  if ((s.textured || s.gouraud) && !OnPlanes(s, *q[3], xr[3], yr[3], q)) return false;
  if (row0 > row1 || col0 > col1) return true;  // planar, and wholly off the target
  if (ChangesNothing(s)) return true;

  int shared[2], found = 0;
  // Relies on the caller having put slot 3 in second exactly once: {2, 1, 3} leaves the shared
  // slots 2 and 1.
  for (int k = 0; k < 3; ++k) {
    if (second[k] != 3) shared[found++] = second[k];
  }
  const SpanFunction fn = PickSpan(ctx, s);
  if (IsRectangle(X, Y, shared[0], shared[1])) {
    // Left and right round up alike, giving a half-open range: edges at 10.25 and 20 cover columns
    // 11 to 19, so an abutting rectangle starting at 20 neither overlaps nor leaves a gap.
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

// A position that is not finite drops the whole triangle, as neither route could place it. The
// clipper handles the rest that is not direct.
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

  // Seven entries make two triangles as a list, with one left over, and five for the other type,
  // where each triangle starts one entry after the last.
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
  // A repeated index would spoil the count below: {1, 1, 5} against {0, 1, 2} finds two matches
  // but shares one vertex.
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
  // Three matches mean the same triangle again, which is no quad. For {0, 1, 2} and {2, 1, 3} the
  // result is 2, the position of index 3. Vertices are compared by index, not by position.
  return found == 2 ? other : -1;
}

}  // namespace
}  // namespace lv::gfx::raster

namespace lv::gfx {

using namespace raster;

// Packs each texel with its right, lower and diagonal neighbours, so one load gives the four
// samples of a bilinear fetch. Fails without touching quads when a size is not a power of two or a
// texel has unequal colour channels; the top byte is ignored.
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
    // The mask wraps the last row to the first: for h = 4, y = 3 gives 0. Columns wrap the same
    // way.
    const int32_t y1 = (y + 1) & (h - 1);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x1 = (x + 1) & (w - 1);
      quads[static_cast<size_t>(y) * w + x] =
          grey(x, y) | (grey(x1, y) << 8) | (grey(x, y1) << 16) | (grey(x1, y1) << 24);
    }
  }
  return true;
}

// Keeps a copy of the texels and compares contents, so pixels edited in place are noticed. A
// refusal is remembered too, and an unchanged coloured texture is not tried again. The pointer
// belongs to the cache and holds until the next rebuild.
const uint32_t* CachedGreyQuads(GreyQuadCache& cache, const Surface& texture) {
  if (!cache.built || cache.width != texture.width || cache.height != texture.height ||
      cache.texels != texture.pixels) {
    cache.width = texture.width;
    cache.height = texture.height;
    cache.texels.assign(texture.pixels.begin(), texture.pixels.end());
    cache.grey = BuildGreyQuads(texture, cache.quads);
    cache.built = true;
  }
  return cache.grey ? cache.quads.data() : nullptr;
}

RasterLevel DetectRasterLevel() {
  if (!LUMIVANTA_SIMD) return RasterLevel::Scalar;
  return raster::CpuHasAvx2() ? RasterLevel::Avx2 : RasterLevel::Sse2;
}

// Only Best and an Avx2 request the processor cannot meet are changed; another explicit level
// passes through as asked.
RasterLevel ResolveRasterLevel(RasterLevel level) {
  if (level == RasterLevel::Best) return DetectRasterLevel();
  if (level == RasterLevel::Avx2 && !raster::CpuHasAvx2()) return RasterLevel::Sse2;
  return level;
}

// Without indices the count is capped at the vertices present: a list of 10 with 6 vertices has 2
// triangles. Triangles with an out-of-range index are still counted, though drawing skips them.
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
  // A shared edge alone yields false, even if the pair would later fail the plane test, so the
  // answer errs towards keeping triangles together.
  return !source.Get(t - 1, before) || !source.Get(t, at) || SharedEdge(before, at) < 0;
}

void DrawTriangles(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                   const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count,
                   PrimitiveRecording* record) {
  DrawTriangleRange(target, state, type, vertices, vertexCount, indices, count, 0, UINT32_MAX, record);
}

// Pairs are not formed across endTriangle. To draw the same primitives as one full call, split
// ranges at triangles for which BeginsPiece is true.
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
    // A bad index skips this triangle only; the ones after it are still drawn.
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
        // All four corners must qualify, since the quad path has no clipping; otherwise this
        // triangle goes through DrawOne alone.
        for (const RVertex* v : quad) direct = direct && PositionFinite(*v) && Direct(*v);
        if (direct) {
          // Corners of the second triangle in its own order, as quad slots.
          int second[3];
          for (int k = 0; k < 3; ++k) {
            const uint32_t slot = following[k];
            // SharedEdge has ensured that the indices in first differ, so each slot is unambiguous
            // and 3 goes to the new vertex alone.
            second[k] = slot == first[0] ? 0 : slot == first[1] ? 1 : slot == first[2] ? 2 : 3;
          }
          if (RasteriseQuad(ctx, quad, second)) {
            // Together with the loop's own step this passes both triangles of the quad.
            ++t;
            continue;
          }
        }
      }
    }
    // Only triangle t is drawn here; t + 1 comes next and may still pair with t + 2.
    DrawOne(ctx, a, b, c);
  }
}

}  // namespace lv::gfx
