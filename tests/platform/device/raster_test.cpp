/*
 * Draws triangles and quads through the shared helpers into guarded surfaces and compares what
 * lands there with something worked out independently. The yardstick is a hand-counted number of
 * pixels, a reference written straight from the fill rule, or a second drawing of the same shape
 * by another route. Coverage tests use additive drawing so that gaps and overlaps show up as pixel
 * values, while blend tests check exact channel arithmetic. Robustness tests feed in NaN,
 * infinities and huge numbers and look only at the border around the target. The random generators
 * have fixed seeds, so a failure can be repeated.
 */
#include "platform/device/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "platform/device/raster_setup.h"
#include "test_surface.h"

namespace lv::gfx {
namespace {

using test::Blend;
using test::DrawList;
using test::DrawStrip;
using test::GuardedSurface;
using test::Quad;
using test::Replace;
using test::Vertex;

constexpr uint32_t kWhite = 0x00FFFFFFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct CoverageCase {
  const char* name;
  std::vector<ScreenVertex> vertices;
  // True draws the vertices as one strip, false as a list of separate triangles.
  bool strip;
  int pixels;
};

// Floor division as the edge walkers take it, against 128-bit integers:
// both signs, next to multiples, and on either side of where the division
// in double gives way to the integer one.
TEST(RasterEdges, FloorDivisionIsExactEverywhere) {
  // C++ division truncates towards zero, so the quotient is one too high when a is negative and
  // leaves a remainder. For -7 / 2 it yields -3, and -3 * 2 = -6 is greater than -7, so the result
  // drops to -4. This correction holds for positive divisors only, which is all the test uses.
  const auto reference = [](int64_t a, int64_t d) {
    const __int128 q = static_cast<__int128>(a) / d;
    return static_cast<int64_t>(q * d > a ? q - 1 : q);
  };
  const int64_t big = int64_t{1} << 52;
  const int64_t divisors[] = {1, 2, 3, 255, 256, 65537, (int64_t{1} << 31) - 1, int64_t{1} << 31, (int64_t{1} << 40) + 7,
                              big - 1, big, big + 1, int64_t{1} << 62};
  std::mt19937_64 random(7);
  for (const int64_t d : divisors) {
    std::vector<int64_t> values = {0, 1, -1, d, -d, d - 1, 1 - d, d + 1, -d - 1, big - 1, 1 - big, big, -big,
                                   INT64_MAX, INT64_MIN + 1};
    // The last two factors place k * d just below and just above 2^52, whatever the divisor.
    for (const int64_t k : {int64_t{3}, int64_t{1} << 20, (big - 1) / d, big / d + 1}) {
      for (const int64_t off : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
        // The upper bound keeps k * d at or below INT64_MAX - d, so adding 1 cannot overflow. The
        // factor (big - 1) / d is 0 for divisors of 2^52 and more and is dropped here. For 2^62 no
        // factor passes, which leaves the fixed list and the random values.
        if (k > 0 && k <= INT64_MAX / d - 1) {
          values.push_back(k * d + off);
          values.push_back(-(k * d) + off);
        }
      }
    }
    for (int i = 0; i < 2000; ++i) {
      // The total shift is 4 to 63, so the values range from 60 bits down to a single bit. Without
      // it nearly all random values would be huge and small quotients would hardly be tried.
      const int shift = static_cast<int>(random() % 60);
      values.push_back(static_cast<int64_t>(random() >> (4 + shift)) * (i % 2 == 0 ? 1 : -1));
    }
    for (const int64_t a : values) ASSERT_EQ(raster::FloorDiv(a, d), reference(a, d)) << a << " / " << d;
  }
}

TEST(RasterCoverage, TopLeftFillRuleOnExamples) {
  // Pixel centres lie at whole coordinates. The square 0..5 owns centres 0 to 4 each way, 25 in
  // all, because its right and bottom edges are left out. Its two halves get 5+4+3+2+1 = 15 and
  // 4+3+2+1 = 10, since the diagonal is a left edge of the upper right half only. Moved by half a
  // pixel the square owns centres 1 to 5, again 25; from 0.01 to 4.99 only 1 to 4 remain, which
  // makes 16.
  const CoverageCase cases[] = {
      {"square 0..5", Quad(0, 0, 5, 5), true, 25},
      {"upper right triangle", {Vertex(0, 0), Vertex(5, 0), Vertex(5, 5)}, false, 15},
      {"lower left triangle", {Vertex(0, 5), Vertex(0, 0), Vertex(5, 5)}, false, 10},
      {"upper right, other winding", {Vertex(5, 5), Vertex(5, 0), Vertex(0, 0)}, false, 15},
      {"lower left, other winding", {Vertex(5, 5), Vertex(0, 0), Vertex(0, 5)}, false, 10},
      {"square at half pixels", Quad(0.5f, 0.5f, 5.5f, 5.5f), true, 25},
      {"square just short of centres", Quad(0.01f, 0.01f, 4.99f, 4.99f), true, 16},
      {"sub-pixel square between centres", Quad(1.2f, 1.2f, 1.8f, 1.8f), true, 0},
      {"square clipped by the left and top edges", Quad(-3, -3, 2, 2), true, 4},
      {"zero-area triangle", {Vertex(1, 1), Vertex(4, 4), Vertex(7, 7)}, false, 0},
  };
  for (const CoverageCase& c : cases) {
    GuardedSurface s(16, 16);
    if (c.strip) {
      DrawStrip(s, Replace(), c.vertices);
    } else {
      DrawList(s, Replace(), c.vertices);
    }
    EXPECT_EQ(s.Count(kWhite), c.pixels) << c.name;
    EXPECT_TRUE(s.BorderIntact()) << c.name;
  }
}

// Each draw adds 1 to every pixel it covers, so a pixel's value counts how
// often it was covered.
RasterState CountingState(RasterLevel level = RasterLevel::Scalar) {
  return Blend(BlendFactor::One, nullptr, level);
}
// Full alpha with 1 in each channel, so a draw adds exactly 1 * 255 / 255 = 1. A pixel covered
// twice reads 0x020202.
constexpr uint32_t kOne = 0xFF010101u;

TEST(RasterCoverage, SharedEdgesCoverEveryPixelOnce) {
  // A fan of thin triangles around an off-grid centre, edges at all slopes,
  // then a regular grid of quads split along their diagonals.
  GuardedSurface s(64, 64);
  std::vector<ScreenVertex> fan;
  const float cx = 31.37f, cy = 30.81f;
  // An odd number of spokes means no two of them form one straight line through the centre.
  const int spokes = 37;
  for (int i = 0; i < spokes; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / spokes;
    const float a1 = 6.2831853f * static_cast<float>(i + 1) / spokes;
    fan.push_back(Vertex(cx, cy, 1, kOne));
    fan.push_back(Vertex(cx + 28.3f * std::cos(a0), cy + 28.3f * std::sin(a0), 1, kOne));
    fan.push_back(Vertex(cx + 28.3f * std::cos(a1), cy + 28.3f * std::sin(a1), 1, kOne));
  }
  DrawList(s, CountingState(), fan);
  int covered = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = s.At(x, y);
      // Catches overlaps anywhere; gaps are caught further down, where the distance from the
      // centre shows that the pixel must be inside.
      ASSERT_TRUE(p == 0 || p == 0x010101u) << x << "," << y;
      const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy);
      // The fan is a polygon of 37 sides with corners at radius 28.3. Its sides come as near as
      // 28.3 * cos(pi / 37), about 28.2, so a distance of 27 is well inside.
      if (d < 27.0f) {
        EXPECT_EQ(p, 0x010101u) << x << "," << y;
      }
      covered += p != 0;
    }
  }
  // The polygon has an area of about 2504 pixels, so this is a loose lower bound on the total.
  EXPECT_GT(covered, 2200);

  GuardedSurface grid(64, 64);
  for (int gy = 0; gy < 6; ++gy) {
    for (int gx = 0; gx < 6; ++gx) {
      // A quad's right side and its neighbour's left side are computed by separate sums and may
      // differ in the last bits of the float. Snapping corners to 1/256 pixel brings them back to
      // the same edge.
      const float x0 = 1.3f + 9.7f * gx, y0 = 2.1f + 9.3f * gy;
      DrawStrip(grid, CountingState(), Quad(x0, y0, x0 + 9.7f, y0 + 9.3f, kOne));
    }
  }
  // The grid spans 1.3 to 59.5 across and 2.1 to 57.9 down, so the pixels checked here all lie
  // inside it, many of them next to a seam.
  for (int y = 3; y < 57; ++y) {
    for (int x = 2; x < 60; ++x) ASSERT_EQ(grid.At(x, y), 0x010101u) << x << "," << y;
  }
}

TEST(RasterCoverage, QuadDrawnAsOnePrimitiveMatchesTwoSeparateTriangles) {
  const std::vector<std::vector<ScreenVertex>> quads = {
      Quad(2.25f, 3.5f, 20.75f, 17.0f, 0x80FF8040u),
      // A turned square, corners in sprite order.
      {Vertex(11.0f, 2.4f, 1, 0x80FF8040u), Vertex(19.6f, 11.0f, 1, 0x80FF8040u), Vertex(2.4f, 11.0f, 1, 0x80FF8040u),
       Vertex(11.0f, 19.6f, 1, 0x80FF8040u)},
  };
  for (const auto& q : quads) {
    GuardedSurface together(24, 24, 8, 0x00204060u), apart(24, 24, 8, 0x00204060u);
    // Half-transparent blending changes a pixel again on a second pass, so a diagonal pixel drawn
    // twice or left out makes the two buffers differ.
    const RasterState state = Blend(BlendFactor::InvSrcAlpha);
    DrawStrip(together, state, q);
    DrawList(apart, state, {q[0], q[1], q[2]});
    DrawList(apart, state, {q[1], q[2], q[3]});
    EXPECT_EQ(together.buffer, apart.buffer);
  }
  // Random quads, convex or not, with corners on a half-pixel grid so that
  // corners and edges fall exactly on pixel centres.
  std::mt19937 rng(3);
  // Gives -2 to 25.5 in steps of a half, so corners fall on both sides of the 24-pixel surface.
  // The cast to int comes before the subtraction because the generator's result is unsigned and
  // would wrap.
  auto coordinate = [&] { return static_cast<float>(static_cast<int>(rng() % 56) - 4) * 0.5f; };
  for (int i = 0; i < 400; ++i) {
    std::vector<ScreenVertex> q;
    // C++ leaves open which of the two coordinate() calls runs first, so x and y may be exchanged
    // between compilers. Both drawings use the same q, so the comparison is unaffected.
    for (int k = 0; k < 4; ++k) q.push_back(Vertex(coordinate(), coordinate(), 1, 0x80FF8040u));
    GuardedSurface together(24, 24, 8, 0x00204060u), apart(24, 24, 8, 0x00204060u);
    const RasterState state = Blend(BlendFactor::InvSrcAlpha);
    DrawStrip(together, state, q);
    DrawList(apart, state, {q[0], q[1], q[2]});
    DrawList(apart, state, {q[1], q[2], q[3]});
    ASSERT_EQ(together.buffer, apart.buffer) << "quad " << i;
  }
}

// Coverage of a triangle decided pixel by pixel, straight from the rule:
// corners snapped to 1/256 pixel (nearest, ties to even), pixel (i, j)
// covered when its centre is strictly inside every edge, or on an edge that
// is a top or left edge of the triangle.
bool CentreCovered(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t i, int64_t j) {
  const ScreenVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int k = 0; k < 3; ++k) {
    // Rounds to nearest with ties to even under the default floating-point rounding mode; 1.3
    // becomes 332.8 and then 333. From here on the arithmetic is in integers and exact.
    X[k] = static_cast<int64_t>(std::nearbyint(v[k]->x * 256.0f));
    Y[k] = static_cast<int64_t>(std::nearbyint(v[k]->y * 256.0f));
  }
  // Twice the signed area. With y pointing down, a positive value means that the corners run
  // clockwise on the screen.
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  // Exchanging two corners turns the triangle clockwise, so that inside means e > 0 for every edge
  // and one test serves both windings.
  if (area < 0) {
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  for (int k = 0; k < 3; ++k) {
    const int64_t dX = X[(k + 1) % 3] - X[k], dY = Y[(k + 1) % 3] - Y[k];
    // Zero on the edge and positive inside. In the triangle (0,0), (5,0), (5,5), pixel (2,2) lies
    // on the edge from (5,5) to (0,0): both products are -1280 * -768, so e = 0 and the edge's
    // kind decides.
    const int64_t e = dX * (256 * j - Y[k]) - dY * (256 * i - X[k]);
    // Going clockwise, an edge that runs up the screen has the inside on its right, so it is a
    // left edge, and a level edge running right is a top edge. The diagonal from (5,5) to (0,0)
    // has dY < 0 and keeps its pixels. The lower left triangle walks it the other way and gives
    // them up.
    const bool topLeft = dY < 0 || (dY == 0 && dX > 0);
    if (e < 0 || (e == 0 && !topLeft)) return false;
  }
  return true;
}

TEST(RasterCoverage, TrianglesAndTurnedQuadsCoverExactlyThePixelsTheRuleGives) {
  // Corners anywhere, on a half-pixel grid (edges through pixel centres), on
  // whole pixels, or with a level or upright edge; partly off the surface.
  std::mt19937 rng(11);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto corner = [&](int kind) {
    switch (kind) {
      case 0:
        return uniform(-6, 38);
      case 1:
        return static_cast<float>(static_cast<int>(rng() % 88) - 12) * 0.5f;
      default:
        return static_cast<float>(static_cast<int>(rng() % 44) - 6);
    }
  };
  constexpr int kSize = 32;
  for (int i = 0; i < 600; ++i) {
    // By i % 6: anywhere, half pixels, whole pixels, then with a level edge
    // on half pixels, an upright edge on whole pixels, a level edge anywhere.
    const int kind = i % 6, grid[6] = {0, 1, 2, 1, 2, 0};
    std::vector<ScreenVertex> t;
    for (int k = 0; k < 3; ++k) t.push_back(Vertex(corner(grid[kind]), corner(grid[kind])));
    // Setting one coordinate equal after the draw of random corners may also produce a triangle of
    // no area, for which the reference covers nothing.
    if (kind == 3 || kind == 5) t[1].y = t[0].y;
    if (kind == 4) t[2].x = t[1].x;
    GuardedSurface s(kSize, kSize);
    DrawList(s, Replace(), t);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Compares in both directions, so a pixel too many fails as well as one too few.
        ASSERT_EQ(s.At(x, y) == kWhite, CentreCovered(t[0], t[1], t[2], x, y))
            << "triangle " << i << " at " << x << "," << y;
      }
    }
    ASSERT_TRUE(s.BorderIntact()) << "triangle " << i;
  }
  // Sprite quads turned through every orientation, small and large, centred
  // anywhere within a pixel: each pixel of either triangle exactly once.
  for (int i = 0; i < 400; ++i) {
    const float cx = uniform(8, 24), cy = uniform(8, 24), a = 6.2831853f * static_cast<float>(i) / 400.0f;
    // h is the distance from the centre to a corner. Even turns give quads of a few pixels or
    // less, odd turns ones that can reach past the surface's edges.
    const float h = i % 2 == 0 ? uniform(0.3f, 3) : uniform(3, 14);
    const float hx = h * std::cos(a), hy = h * std::sin(a);
    // Strip order: the first and last corners are opposite each other, and so are the middle two,
    // which makes the line between the second and third the shared diagonal.
    const std::vector<ScreenVertex> q = {Vertex(cx + hx, cy + hy, 1, kOne), Vertex(cx - hy, cy + hx, 1, kOne),
                                         Vertex(cx + hy, cy - hx, 1, kOne), Vertex(cx - hx, cy - hy, 1, kOne)};
    GuardedSurface s(kSize, kSize);
    DrawStrip(s, CountingState(), q);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const uint32_t times = (CentreCovered(q[0], q[1], q[2], x, y) ? 1u : 0u) +
                               (CentreCovered(q[2], q[1], q[3], x, y) ? 1u : 0u);
        ASSERT_EQ(s.At(x, y), times * 0x010101u) << "quad " << i << " at " << x << "," << y;
      }
    }
  }
}

// A ground plane seen from above, f = 10, viewer height 10: its near corners
// lie behind the eye (w = -5), its far edge at w = 10 projects to row 10. The
// visible part is y >= 10, |x - 32| <= y.
TEST(RasterClipping, QuadWithCornersBehindTheEyeDrawsOnlyItsVisiblePart) {
  // A corner at z = -5 has a negative rhw and lands mirrored: worldX = -10 gives x = 32 + 20 = 52
  // and y = -20. Filling between the projected corners as they stand would therefore paint the
  // wrong area, above row 10.
  auto corner = [](float worldX, float z) {
    return Vertex(32.0f + worldX * 10.0f / z, 100.0f / z, 1.0f / z, 0xFFFFFFFFu);
  };
  const std::vector<ScreenVertex> plane = {corner(-10, 10), corner(10, 10), corner(-10, -5), corner(10, -5)};
  GuardedSurface s(64, 64);
  DrawStrip(s, Replace(), plane);
  EXPECT_TRUE(s.BorderIntact());
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int off = std::abs(x - 32);
      // Together with the next condition this leaves row 10 and the pixels exactly on the slanted
      // sides unchecked, since rounding of the clipped corners may decide those either way.
      if (y >= 11 && off <= y - 1) {
        EXPECT_EQ(s.At(x, y), kWhite) << x << "," << y;
      }
      if (y <= 9 || off >= y + 1) {
        EXPECT_EQ(s.At(x, y), 0u) << x << "," << y;
      }
    }
  }
}

TEST(RasterClipping, RhwZeroOrNonFiniteCountsAsOne) {
  Surface texture;
  texture.width = texture.height = 4;
  // The texels all differ, so a change in the texture coordinates caused by a wrong rhw shows in
  // the picture.
  for (int i = 0; i < 16; ++i) texture.pixels.push_back(0x00102030u * static_cast<uint32_t>(i + 1));
  // The first corner has its own rhw, so that one odd value can be mixed with three ordinary ones,
  // as in {0, 1}.
  auto quad = [](float rhw0, float rhw) {
    return std::vector<ScreenVertex>{
        Vertex(3.3f, 1.2f, rhw0, 0xC0FFFFFFu, 0, 0), Vertex(27.1f, 4.4f, rhw, 0xC0FFFFFFu, 1, 0),
        Vertex(1.5f, 22.7f, rhw, 0xC0FFFFFFu, 0, 1), Vertex(29.9f, 28.2f, rhw, 0xC0FFFFFFu, 1, 1)};
  };
  GuardedSurface expected(32, 32);
  DrawStrip(expected, Blend(BlendFactor::InvSrcAlpha, &texture), quad(1, 1));
  // Makes sure that the reference picture is not nearly empty, in which case equal buffers would
  // prove little.
  ASSERT_GT(32 * 32 - expected.Count(0), 400);
  const float odd[][2] = {{0, 0}, {0, 1}, {kInf, kInf}, {kNaN, 1}, {-kInf, kNaN}};
  for (const auto& r : odd) {
    GuardedSurface s(32, 32);
    DrawStrip(s, Blend(BlendFactor::InvSrcAlpha, &texture), quad(r[0], r[1]));
    EXPECT_EQ(s.buffer, expected.buffer) << r[0] << " " << r[1];
  }
}

TEST(RasterTexture, OneToOneQuadOnTexelCornersGivesTheMeanOfFourTexels) {
  // Multiples of 4 make every mean exact under both rounding steps.
  Surface texture;
  texture.width = texture.height = 4;
  std::mt19937 rng(7);
  for (int i = 0; i < 16; ++i) {
    const uint32_t r = 4 * (rng() % 64), g = 4 * (rng() % 64), b = 4 * (rng() % 64);
    texture.pixels.push_back((r << 16) | (g << 8) | b);
  }
  GuardedSurface s(4, 4);
  RasterState state = Replace();
  state.texture = &texture;
  DrawStrip(s, state, Quad(0, 0, 4, 4));
  auto texel = [&](int x, int y, int shift) {
    // Adding 4 before the remainder wraps -1 round to 3, as the texture repeats. Pixel (0,0) is
    // thus the mean of texels (3,3), (0,3), (3,0) and (0,0).
    return static_cast<int>((texture.pixels[static_cast<size_t>(((y + 4) % 4) * 4 + (x + 4) % 4)] >> shift) & 255);
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      for (int shift : {0, 8, 16}) {
        const int mean =
            (texel(x - 1, y - 1, shift) + texel(x, y - 1, shift) + texel(x - 1, y, shift) + texel(x, y, shift)) / 4;
        EXPECT_EQ(static_cast<int>((s.At(x, y) >> shift) & 255), mean) << x << "," << y << " shift " << shift;
      }
    }
  }
}

struct BlendCase {
  const char* name;
  // The source factor is not part of the table; the expected values are those of a source
  // multiplied by its alpha.
  BlendFactor dst;  // One: additive, InvSrcAlpha: alpha blending
  // As 0 selects drawing without a texture, a black texel cannot be given in this table.
  uint32_t texel;       // 0: untextured
  uint32_t diffuse;     // ARGB
  uint32_t before;      // destination channel value (all three channels)
  uint32_t after;
};

TEST(RasterBlend, ProductsRoundToNearestAndSumsSaturate) {
  // The two products are rounded one by one before they are added. For 100 at alpha 100 over 50,
  // 100 * 100 / 255 = 39.2 gives 39 and 50 * 155 / 255 = 30.4 gives 30, hence 69; rounding only
  // the sum of 69.6 would give 70. A texture is multiplied in first: 200 * 255 / 255 = 200, then
  // 200 * 128 / 255 = 100.4 gives 100.
  const BlendCase cases[] = {
      {"additive 100 at 128 over 200", BlendFactor::One, 0, 0x80646464u, 200, 250},
      {"additive saturates", BlendFactor::One, 0, 0xFFFFFFFFu, 200, 255},
      {"additive 1 at 128 rounds up", BlendFactor::One, 0, 0x80010101u, 10, 11},
      {"additive 1 at 127 rounds down", BlendFactor::One, 0, 0x7F010101u, 10, 10},
      {"alpha opaque replaces", BlendFactor::InvSrcAlpha, 0, 0xFF373737u, 200, 0x37},
      {"alpha black fade keeps 192/255", BlendFactor::InvSrcAlpha, 0, 0x3F000000u, 255, 192},
      {"alpha black fade rounds 1*128/255 up", BlendFactor::InvSrcAlpha, 0, 0x7F000000u, 1, 1},
      {"alpha black fade rounds 1*127/255 down", BlendFactor::InvSrcAlpha, 0, 0x80000000u, 1, 0},
      {"alpha 100 at 100 over 50", BlendFactor::InvSrcAlpha, 0, 0x64646464u, 50, 69},
      {"modulate 128 by 128 then add", BlendFactor::One, 0x808080u, 0xFF808080u, 0, 64},
      {"modulate 255 by 7 at 255", BlendFactor::One, 0xFFFFFFu, 0xFF070707u, 3, 10},
      {"modulate then alpha 128", BlendFactor::One, 0xC8C8C8u, 0x80FFFFFFu, 0, 100},
  };
  for (const BlendCase& c : cases) {
    Surface texture;
    texture.width = texture.height = 2;
    // With four equal texels the filter's weights do not matter, and only the arithmetic is
    // tested.
    texture.pixels.assign(4, c.texel);
    const uint32_t before = c.before * 0x010101u;
    for (RasterLevel level : {RasterLevel::Scalar, RasterLevel::Best}) {
      GuardedSurface s(8, 8, 8, before);
      DrawStrip(s, Blend(c.dst, c.texel != 0 ? &texture : nullptr, level), Quad(0, 0, 8, 8, c.diffuse));
      EXPECT_EQ(s.At(4, 4), c.after * 0x010101u) << c.name;
      // The single pixel above reports the wrong value on failure; this count demands the same
      // result from all 64 pixels of the surface.
      EXPECT_EQ(s.Count(c.after * 0x010101u), 64) << c.name;
    }
  }
}

TEST(RasterRobustness, WildVerticesNeverWriteOutsideTheTarget) {
  Surface texture;
  texture.width = 3;  // not a power of two
  texture.height = 5;
  texture.pixels.assign(15, 0x00FFFFFFu);
  // The sets cover corners that are not finite, coordinates far beyond the surface, very small,
  // very large and negative rhw, coordinates around 16384, coinciding corners and wild texture
  // coordinates.
  const std::vector<std::vector<ScreenVertex>> cases = {
      {Vertex(kNaN, 5), Vertex(20, 5), Vertex(5, 20)},
      {Vertex(kInf, 5), Vertex(20, -kInf), Vertex(5, 20)},
      {Vertex(1e30f, 1e30f), Vertex(-1e30f, 5), Vertex(5, -1e30f)},
      {Vertex(1e30f, 5, 1e-30f), Vertex(-3e7f, 5, 1e30f), Vertex(5, 20, -1e-30f)},
      {Vertex(-50, -50, -1), Vertex(80, -50, -1), Vertex(15, 90, 0.5f)},
      {Vertex(-50, -50, -1), Vertex(80, -50, -1), Vertex(15, 90, -1)},
      {Vertex(16383, 16383), Vertex(-16384, 16384), Vertex(16384, -16384)},
      {Vertex(5, 5), Vertex(5, 5), Vertex(5, 5)},
      {Vertex(-1, 0, 1, 0xFFFFFFFFu, 1e30f, -1e30f), Vertex(40, 0, 1, 0xFFFFFFFFu, kNaN, 0),
       Vertex(0, 40, 1e-38f, 0xFFFFFFFFu, kInf, 1)},
      {Vertex(-5, -5), Vertex(40, -5), Vertex(-5, 40), Vertex(40, 40)},  // a remainder of one vertex
  };
  for (RasterLevel level : {RasterLevel::Scalar, RasterLevel::Sse2, RasterLevel::Best}) {
    const Surface* textures[] = {nullptr, &texture};
    for (const Surface* tex : textures) {
      for (const auto& v : cases) {
        // The odd width leaves a remainder at the end of a full row for code that handles pixels
        // in groups.
        GuardedSurface s(17, 13);
        DrawList(s, Blend(BlendFactor::One, tex, level), v);
        DrawStrip(s, Blend(BlendFactor::InvSrcAlpha, tex, level), v);
        // Only the border is checked, since many of these inputs have no meaningful picture.
        EXPECT_TRUE(s.BorderIntact());
      }
    }
  }
  // Random garbage: any bit pattern as a float.
  std::mt19937 rng(11);
  auto anyFloat = [&] {
    const uint32_t bits = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // About half the values are whole numbers from -100 to 99. Raw bit patterns alone would seldom
    // put a triangle near the small surface.
    return (rng() & 1) ? f : static_cast<float>(static_cast<int>(rng() % 200) - 100);
  };
  std::vector<ScreenVertex> garbage;
  for (int i = 0; i < 3000; ++i) {
    garbage.push_back(Vertex(anyFloat(), anyFloat(), anyFloat(), static_cast<uint32_t>(rng()), anyFloat(), anyFloat()));
  }
  GuardedSurface s(17, 13);
  DrawList(s, Blend(BlendFactor::One, &texture), garbage);
  DrawStrip(s, Blend(BlendFactor::InvSrcAlpha, nullptr, RasterLevel::Best), garbage);
  EXPECT_TRUE(s.BorderIntact());
}

TEST(RasterRobustness, IndicesOutOfRangeSkipOnlyTheirTriangle) {
  const std::vector<ScreenVertex> v = Quad(0, 0, 8, 8);
  // Index 9 is beyond the four vertices and would read past the end of v. The bad triangle sits
  // between two good ones, and all 64 pixels are filled only if both of those are drawn.
  const uint16_t indices[] = {0, 1, 2, 2, 1, 9, 2, 1, 3};
  GuardedSurface s(8, 8);
  DrawTriangles(s.Target(), Replace(), PrimitiveType::TriangleList, v.data(), 4, indices, 9);
  EXPECT_EQ(s.Count(kWhite), 64);
  EXPECT_TRUE(s.BorderIntact());
}

}  // namespace
}  // namespace lv::gfx
