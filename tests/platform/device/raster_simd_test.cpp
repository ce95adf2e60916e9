// Every SIMD level must draw exactly the pixels of the scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/device/raster.h"
#include "platform/device/tile_renderer.h"
#include "platform/device/uniform_tiles.h"
#include "test_surface.h"

namespace lv::gfx {
namespace {

using test::GuardedSurface;
using test::Vertex;

// The grey radial ramp that every spark sprite uses.
Surface SpriteTexture() {
  Surface t;
  t.width = t.height = 64;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float dx = static_cast<float>(x - 32), dy = static_cast<float>(y - 32);
      const int level = std::max(0, 255 - 8 * static_cast<int>(std::sqrt(dx * dx + dy * dy)));
      t.pixels.push_back(static_cast<uint32_t>(level) * 0x010101u);
    }
  }
  return t;
}

constexpr int kTextures = 5;

struct RandomScene {
  std::mt19937 rng;
  Surface textures[kTextures];
  std::vector<uint32_t> greyQuads[kTextures];
  bool grey[kTextures] = {};

  explicit RandomScene(uint32_t seed) : rng(seed) {
    const int sizes[kTextures][2] = {{64, 64}, {8, 4}, {3, 5}, {64, 64}, {4, 8}};
    for (int t = 0; t < kTextures; ++t) {
      textures[t].width = sizes[t][0];
      textures[t].height = sizes[t][1];
      for (int i = 0; i < sizes[t][0] * sizes[t][1]; ++i) {
        textures[t].pixels.push_back(t == 4 ? (Bits() & 255u) * 0x010101u : Bits() & 0x00FFFFFFu);
      }
    }
    textures[3] = SpriteTexture();
    for (int t = 0; t < kTextures; ++t) grey[t] = BuildGreyQuads(textures[t], greyQuads[t]);
  }
  uint32_t Bits() { return static_cast<uint32_t>(rng()); }
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  bool Chance(int percent) { return static_cast<int>(rng() % 100) < percent; }

  RasterState State() {
    RasterState s;
    const BlendFactor kinds[] = {BlendFactor::Zero, BlendFactor::One, BlendFactor::SrcAlpha,
                                     BlendFactor::InvSrcAlpha};
    switch (rng() % 5) {
      case 0:
        break;  // blending off
      case 1:
      case 2:
        s.blendEnable = true;
        s.srcBlend = BlendFactor::SrcAlpha;
        s.dstBlend = BlendFactor::One;
        break;
      case 3:
        s.blendEnable = true;
        s.srcBlend = BlendFactor::SrcAlpha;
        s.dstBlend = BlendFactor::InvSrcAlpha;
        break;
      default:
        s.blendEnable = true;
        s.srcBlend = kinds[rng() % 4];
        s.dstBlend = kinds[rng() % 4];
    }
    const int t = static_cast<int>(rng() % (kTextures + 2));
    if (t < kTextures) {
      s.texture = &textures[t];
      s.textureGreyQuads = grey[t] ? greyQuads[t].data() : nullptr;
    }
    s.alphaFromDiffuse = Chance(85);
    return s;
  }

  uint32_t Colour() {
    const uint32_t alphas[] = {0u, 255u, Bits() & 255u};
    return (alphas[rng() % 3] << 24) | (Bits() & 0x00FFFFFFu);
  }

  // A triangle, a sprite-like quad or an axis-aligned rectangle, with equal
  // or differing rhw and colours; now and then with corners behind the eye,
  // or with texture coordinates far beyond the texture's (texel positions
  // out of the int32 range on some pixels of a row and not on others).
  // Centres lie in [-20, maxX) x [-20, maxY); one in five is of a size up to
  // bigSize.
  std::vector<ScreenVertex> Primitive(bool& strip, float maxX = 84, float maxY = 84, float bigSize = 150) {
    const bool sameColour = Chance(60), sameRhw = Chance(50);
    const uint32_t colour = Colour();
    const float rhw = Uniform(0.05f, 2.0f);
    auto corner = [&](float x, float y, float u, float v) {
      float r = sameRhw ? rhw : Uniform(0.05f, 2.0f);
      if (Chance(4)) r = -r;
      if (Chance(3)) u = (Chance(50) ? -1.0f : 1.0f) * Uniform(1e4f, 1e7f);
      if (Chance(3)) v = (Chance(50) ? -1.0f : 1.0f) * Uniform(1e4f, 1e7f);
      return Vertex(x, y, r, sameColour ? colour : Colour(), u, v);
    };
    const float cx = Uniform(-20, maxX), cy = Uniform(-20, maxY);
    const float size = Chance(80) ? Uniform(0.5f, 20) : Uniform(20, bigSize);
    switch (rng() % 3) {
      case 0: {
        strip = false;
        std::vector<ScreenVertex> v;
        for (int i = 0; i < 3; ++i) {
          v.push_back(corner(cx + Uniform(-size, size), cy + Uniform(-size, size), Uniform(-2, 3), Uniform(-2, 3)));
        }
        return v;
      }
      case 1: {
        strip = true;
        const float a = Uniform(0, 6.2831853f), hx = size * std::cos(a), hy = size * std::sin(a);
        return {corner(cx + hx, cy + hy, 0, 0), corner(cx - hy, cy + hx, 1, 0), corner(cx + hy, cy - hx, 0, 1),
                corner(cx - hx, cy - hy, 1, 1)};
      }
      default: {
        strip = true;
        const float x0 = cx - size, y0 = cy - size * 0.7f, x1 = cx + size, y1 = cy + size * 0.6f;
        const float u0 = Uniform(-1, 1), v0 = Uniform(-1, 1), u1 = Uniform(-1, 2), v1 = Uniform(-1, 2);
        return {corner(x0, y0, u0, v0), corner(x1, y0, u1, v0), corner(x0, y1, u0, v1), corner(x1, y1, u1, v1)};
      }
    }
  }

  // A clear or fade as frames draw them: an axis-aligned rectangle of one
  // of two colours, more often black, over the whole surface or a large part
  // of it, with corners on or off whole pixels.
  std::vector<ScreenVertex> Cover(float width, float height) {
    const uint32_t alphas[] = {255u, 255u, 64u, Bits() & 255u};
    const uint32_t colour = (alphas[rng() % 4] << 24) | (Chance(60) ? 0u : 0x203040u);
    float x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (Chance(40)) {
      x0 = Uniform(-10, width / 2);
      y0 = Uniform(-10, height / 2);
      x1 = Uniform(width / 2, width + 10);
      y1 = Uniform(height / 2, height + 10);
    }
    return {Vertex(x0, y0, 1, colour, 0, 0), Vertex(x1, y0, 1, colour, 1, 0), Vertex(x0, y1, 1, colour, 0, 1),
            Vertex(x1, y1, 1, colour, 1, 1)};
  }
};

TEST(RasterLevels, GreyQuadsOnlyForGreyPowerOfTwoTextures) {
  RandomScene scene(1);
  EXPECT_FALSE(scene.grey[0]);  // colour
  EXPECT_FALSE(scene.grey[2]);  // 3 x 5
  ASSERT_TRUE(scene.grey[3]);
  ASSERT_TRUE(scene.grey[4]);
  // Texel (63, 31) of the sprite: itself, (0, 31) wrapped, (63, 32), (0, 32).
  const uint32_t level31 = 255 - 8 * 31, level32 = 0;
  EXPECT_EQ(scene.greyQuads[3][31 * 64 + 63], level31 | (level32 << 8) | (level31 << 16) | (level32 << 24));
}

// Kept quads follow the texture: a texel made another grey, then a colour,
// then a texture of another shape with the same pixels.
TEST(RasterLevels, KeptGreyQuadsFollowTheTexturesPixels) {
  RandomScene scene(1);
  Surface texture = scene.textures[3];
  GreyQuadCache cache;
  std::vector<uint32_t> expected;
  const auto check = [&](const char* step) {
    const bool grey = BuildGreyQuads(texture, expected);
    const uint32_t* quads = CachedGreyQuads(cache, texture);
    ASSERT_EQ(quads != nullptr, grey) << step;
    if (grey) {
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), quads)) << step;
    }
  };
  check("first bind");
  check("bound again");
  texture.pixels[5] = 0x00070707u;
  check("a texel another grey");
  texture.pixels[5] = 0x00070708u;
  check("a texel a colour");
  texture.pixels[5] = 0x00070707u;
  check("grey again");
  std::swap(texture.width, texture.height);
  texture.width /= 2;
  texture.height *= 2;
  check("another shape");
}

// With a budget, the next flush takes as many threads as the last one's work
// needs: all of them for work far over it, the calling thread's alone for
// work far under it, whatever it took before.
TEST(TileRenderer, ABudgetChoosesTheThreadsOfTheNextFlush) {
  GuardedSurface surface(64, 64);
  const ScreenVertex quad[4] = {Vertex(0, 0), Vertex(64, 0), Vertex(0, 64), Vertex(64, 64)};
  const struct {
    int32_t budgetUs;
    int32_t threads;
  } cases[] = {{1, 4}, {1000000000, 1}};
  for (const auto& c : cases) {
    TileRenderer tiles(4, 8, c.budgetUs);
    EXPECT_EQ(tiles.ActiveThreads(), 4);
    for (int frame = 0; frame < 3; ++frame) {
      // Enough rows of work that even a fast machine takes more than 1 us.
      for (int i = 0; i < 20; ++i) {
        tiles.Draw(surface.Target(), test::Replace(), PrimitiveType::TriangleStrip, quad, 4, nullptr, 4);
      }
      tiles.Flush();
      EXPECT_EQ(tiles.ActiveThreads(), c.threads) << "budget " << c.budgetUs << " us, frame " << frame;
    }
  }
  EXPECT_TRUE(surface.BorderIntact());
}

// Random draws, with clears and fades among them, over a surface of the
// given size by the scalar reference and every SIMD level, which must agree
// after each draw; at once into a target whose uniform tiles are tracked;
// and by the tile renderer on three threads with bands of five rows (so that
// most primitives are shaded in pieces), and on up to four with a budget
// small enough that the threads taking part change from flush to flush, both
// tracking tiles as tall as their bands, which must agree at each flush.
// A saturated scene starts from a surface that is mostly white, where an
// additive blend changes nothing: stretches of white between stretches that
// mix white with pixels white but for their top byte or for one bit, and
// others. It draws only additively and no covers over it.
void ExpectLevelsAgree(uint32_t seed, int32_t width, int32_t height, float bigSize, bool saturated = false) {
  const RasterLevel levels[] = {RasterLevel::Sse2, RasterLevel::Avx2};
  RandomScene scene(seed);
  GuardedSurface reference(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0, stretch = 0, mixed = 0; x < width; ++x, --stretch) {
      if (saturated && stretch == 0) {
        stretch = 1 + static_cast<int32_t>(scene.Bits() % 24);
        mixed = scene.Chance(40);
      }
      uint32_t& pixel = reference.At(x, y);
      pixel = scene.Bits() & 0x00FFFFFFu;
      if (!saturated) continue;
      const int pick = mixed ? static_cast<int>(scene.Bits() % 100) : 0;
      if (pick < 50) {
        pixel = 0x00FFFFFFu;
      } else if (pick < 65) {
        pixel = 0xFFFFFFFFu;
      } else if (pick < 80) {
        pixel = 0x00FFFFFFu & ~(1u << (scene.Bits() % 24));
      }
    }
  }
  const std::vector<uint32_t> initial = reference.buffer;
  std::vector<GuardedSurface> fast(2, reference);
  GuardedSurface tiled(reference), budgeted(reference), tracked(reference);
  TileRenderer tiles(3, 5);
  TileRenderer budgetedTiles(4, 5, 60);
  UniformTiles trackedUniform, tiledUniform, budgetedUniform;
  ResetUniformTiles(trackedUniform, width, height, 7);
  ResetUniformTiles(tiledUniform, width, height, 5);
  ResetUniformTiles(budgetedUniform, width, height, 5);
  const auto withTiles = [](RasterTarget target, UniformTiles& uniform) {
    target.uniform = &uniform;
    return target;
  };
  const float maxX = static_cast<float>(width) + 17, maxY = static_cast<float>(height) + 23;
  int uniformSkips = 0;
  for (int draw = 0; draw < 250; ++draw) {
    RasterState state = scene.State();
    if (saturated) {
      state.blendEnable = true;
      state.srcBlend = BlendFactor::SrcAlpha;
      state.dstBlend = BlendFactor::One;
    }
    bool strip = true;
    const bool cover = !saturated && draw % 6 >= 3;  // three in a row
    if (cover && scene.Chance(50)) state.texture = nullptr;
    const std::vector<ScreenVertex> v = cover ? scene.Cover(static_cast<float>(width), static_cast<float>(height))
                                              : scene.Primitive(strip, maxX, maxY, bigSize);
    const PrimitiveType type = strip ? PrimitiveType::TriangleStrip : PrimitiveType::TriangleList;
    const auto n = static_cast<uint32_t>(v.size());
    state.level = RasterLevel::Scalar;
    DrawTriangles(reference.Target(), state, type, v.data(), n, nullptr, n);
    for (size_t l = 0; l < 2; ++l) {
      state.level = levels[l];
      DrawTriangles(fast[l].Target(), state, type, v.data(), n, nullptr, n);
      ASSERT_EQ(fast[l].buffer, reference.buffer)
          << width << " x " << height << " seed " << seed << " draw " << draw << " level " << l;
    }
    state.level = RasterLevel::Best;
    for (uint8_t u : trackedUniform.uniform) uniformSkips += u;
    DrawTriangles(withTiles(tracked.Target(), trackedUniform), state, type, v.data(), n, nullptr, n);
    ASSERT_EQ(tracked.buffer, reference.buffer) << width << " x " << height << " seed " << seed << " draw " << draw
                                                << " tracking uniform tiles";
    tiles.Draw(withTiles(tiled.Target(), tiledUniform), state, type, v.data(), n, nullptr, n);
    budgetedTiles.Draw(withTiles(budgeted.Target(), budgetedUniform), state, type, v.data(), n, nullptr, n);
    if (draw % 16 == 15 || draw == 249) {
      tiles.Flush();
      ASSERT_EQ(tiled.buffer, reference.buffer) << width << " x " << height << " seed " << seed << " draw " << draw
                                                << " tiled";
      budgetedTiles.Flush();
      ASSERT_EQ(budgeted.buffer, reference.buffer) << width << " x " << height << " seed " << seed << " draw "
                                                   << draw << " on " << budgetedTiles.ActiveThreads() << " threads";
    }
  }
  int changed = 0, white = 0;
  for (size_t i = 0; i < initial.size(); ++i) {
    changed += initial[i] != reference.buffer[i];
    white += reference.buffer[i] == 0x00FFFFFFu;
  }
  if (saturated) {
    EXPECT_GT(changed, width * height / 8) << "the scene should have drawn over a good part of the surface";
    EXPECT_GT(white, width * height / 2) << "the surface should have stayed mostly white";
    return;
  }
  EXPECT_GT(changed, width * height / 2) << "the scene should have drawn over most of the surface";
  EXPECT_GT(uniformSkips, 0) << "some draws should have met uniform tiles";
}

TEST(RasterLevels, SimdPathsMatchTheScalarReferenceBitForBit) {
  // A small surface that most primitives overlap; a wide one whose long rows
  // are shaded in several runs.
  // Both again over a saturated surface.
  const struct {
    int32_t width, height;
    float bigSize;
    bool saturated;
  } surfaces[] = {{67, 61, 150, false}, {301, 29, 400, false}, {67, 61, 150, true}, {301, 29, 400, true}};
  for (const auto& surface : surfaces) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      ExpectLevelsAgree(seed, surface.width, surface.height, surface.bigSize, surface.saturated);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace lv::gfx
