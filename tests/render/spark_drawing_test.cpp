/*
 * Checks how the spark pass turns pool slots into additive sprite quads: where a spark's eight
 * vertices land, which colour and alpha they carry, and how slots are grouped into draws. The
 * fixture places sparks by hand in a display with a recording device, runs one pass with sign 1
 * (direct) or -1 (mirrored), and returns the recorded draws for comparison. The expected pixels
 * are worked from the camera and light settings the fixture pins, so a change to those shifts the
 * expected positions and alphas. The alpha and divisor rules are also tested alone, without a
 * display.
 */
#include "render/spark_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/frame_composition.h"
#include "render/recording_device.h"

namespace lv {
namespace {

using testing::RecordedDraw;
using testing::TestDisplay;

// 800 x 600 client (A = 300, B = 400), the pinhole camera: clip w = z.
struct SparkScene : ::testing::Test {
  // With this camera a point lands at (400 + 300 x / z, 300 + 300 y / z), so (1000, 1000, 10000)
  // gives (430, 330). LightRange and LightPower are pinned because the expected glow widths and
  // alphas follow from them.
  SparkScene() : scene(800, 600) {
    scene.SetUp();
    testing::SetPinholeMatrices(scene.display->camera);
    scene.display->params.LightRange = 2;
    scene.display->params.LightPower = 2;
  }

  // Overwrites the slot in place, so a loop that reuses one slot has a single placed spark in each
  // pass. The returned reference lets the caller change a field afterwards, as the grouping test
  // does with red.
  Spark& Put(int32_t slot, Vec3 pos, Vec3 vel, int16_t size = 256, int32_t brightness = 300) {
    Spark& s = scene.display->sparkPool.sparks[static_cast<size_t>(slot)];
    s.size = size;
    s.red = 0x12;
    s.green = 0x34;
    s.blue = 0x56;
    s.pos = pos;
    s.vel = vel;
    s.brightness = brightness;
    s.life = 50;
    s.kind = SparkKind::Plain;
    return s;
  }

  // Clears the recording first, so the result holds this pass alone. A pass issues 64 draws, empty
  // ones included, and NonEmpty filters those out, which is why one spark gives a list of size 1.
  std::vector<RecordedDraw> Draw(float sign) {
    scene.Device().draws.clear();
    DrawSparks(MakePassTargets(*scene.display), scene.display->sparkPool, scene.display->params, sign);
    return scene.Device().NonEmpty();
  }

  TestDisplay scene;
};

struct Corner {
  float x, y;
};

// Both quads list the trailing corner first, then the two side corners, then the leading one. The
// rhw check wants 1 / 10000 at all eight vertices, so this suits only sparks at z = 10000 with no
// motion in depth. A failed ASSERT leaves this helper, not the calling test.
void ExpectCorners(const RecordedDraw& draw, const Corner (&expected)[8], uint32_t core, uint32_t glow) {
  ASSERT_EQ(draw.vertices.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i < 4 ? "core vertex " + std::to_string(i) : "glow vertex " + std::to_string(i - 4));
    const gfx::ScreenVertex& v = draw.vertices[static_cast<size_t>(i)];
    EXPECT_NEAR(v.x, expected[i].x, 1e-3);
    EXPECT_NEAR(v.y, expected[i].y, 1e-3);
    EXPECT_EQ(v.diffuse, i < 4 ? core : glow);
    EXPECT_FLOAT_EQ(v.rhw, 1.0f / 10000.0f);
    // Left as set up: z and the texture corners.
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.u, (i & 1) ? 1.0f : 0.0f);
    EXPECT_EQ(v.v, (i & 2) ? 1.0f : 0.0f);
  }
}

// A size-256 spark at w = 10000 moving 100 units a tick sideways: its core
// half-diagonal is 256 / 20000 x 300 = 3.84 px, the glow's 7.68 px (LightRange
// 2), and the streak 8 ticks of motion, 24 px, reaches further than the glow.
TEST_F(SparkScene, DirectPassVerticesOfAHandWorkedSpark) {
  Put(5, {1000, 1000, 10000}, {-100, 0, 0});
  const auto draws = Draw(1.0f);
  ASSERT_EQ(draws.size(), 1u);
  // Centre (430, 330); the motion points back towards +x.
  const Corner expected[8] = {{433.84f, 330}, {430, 333.84f}, {430, 326.16f}, {426.16f, 330},
                              {454, 330},     {430, 337.68f}, {430, 322.32f}, {422.32f, 330}};
  // Brightness 300: opaque core; glow 300 / (16 / 2) = 37.
  ExpectCorners(draws[0], expected, 0xFF123456u, 0x25123456u);
}

// Mirrored: y is negated, the glow doubles, the alphas follow the mirrored
// rules (300 >> 3 = 37 and 300 / (32 / 2) = 18).
TEST_F(SparkScene, MirroredPassVerticesOfTheSameSpark) {
  Put(5, {1000, 1000, 10000}, {-100, 0, 0});
  const auto draws = Draw(-1.0f);
  ASSERT_EQ(draws.size(), 1u);
  // The doubled glow would put its trailing corner at 430 + 15.36 = 445.36, but the 24 px streak
  // still reaches further, so that corner stays at 454 while the other three move outwards.
  const Corner expected[8] = {{433.84f, 270}, {430, 273.84f}, {430, 266.16f}, {426.16f, 270},
                              {454, 270},     {430, 285.36f}, {430, 254.64f}, {414.64f, 270}};
  ExpectCorners(draws[0], expected, 0x25123456u, 0x12123456u);
}

TEST_F(SparkScene, TrailingGlowCornerTakesTheStreakOrTheSquareByTheirX) {
  struct Case {
    const char* name;
    Vec3 vel;
    float sign;
    Corner glow0;
  };
  // The two candidates are compared by horizontal reach, not by length. In the vertical case the
  // square's corner would lie at y = 337.68, further out than the streak's 332.4, and yet the
  // streak is expected.
  const Case cases[] = {
      {"long sideways streak", {-100, 0, 0}, 1.0f, {454, 330}},
      // 10 a tick: streak 2.4 px, shorter than the glow's 7.68 px.
      {"short sideways streak", {-10, 0, 0}, 1.0f, {437.68f, 330}},
      {"short streak, mirrored glow twice as wide", {-10, 0, 0}, -1.0f, {445.36f, 270}},
      // Vertical motion: both x are 0, a tie, and the streak wins however short.
      {"vertical motion ties in x", {0, -10, 0}, 1.0f, {430, 332.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(0, {1000, 1000, 10000}, c.vel);
    const auto draws = Draw(c.sign);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0].vertices[4].x, c.glow0.x, 1e-3);
    EXPECT_NEAR(draws[0].vertices[4].y, c.glow0.y, 1e-3);
  }
}

// The trailing corner alone carries the previous position's rhw.
TEST_F(SparkScene, TrailingCornerUsesThePreviousDepth) {
  // One tick earlier the spark was at z = 10000 + 2000 = 12000. The streak is drawn 8 ticks long,
  // but its depth is taken from one tick back.
  Put(0, {1000, 1000, 10000}, {-100, 0, -2000});
  const auto draws = Draw(1.0f);
  ASSERT_EQ(draws.size(), 1u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(draws[0].vertices[i].rhw, i == 4 ? 1.0f / 12000.0f : 1.0f / 10000.0f) << "vertex " << i;
  }
}

TEST_F(SparkScene, SparksThatAreNotDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Vec3 pos, vel;
    bool drawn;
  };
  // The previous position is the position minus the velocity, so z = 1000 with velocity 1 was at
  // 999. At the right edge, x = 15000 projects to 850 and its glow starts at 842.32, past 800; x =
  // 13461 projects to 803.83 and its glow starts at 796.15, still inside. NaN compares false with
  // everything, so a rejection written as "outside the limits" would let those rows through.
  const Case cases[] = {
      {"w below 1000", {0, 0, 999}, {-1, 0, 0}, false},
      {"w exactly 1000", {0, 0, 1000}, {-1, 0, 0}, true},
      {"w below 1000 one tick ago", {0, 0, 1000}, {-1, 0, 1}, false},
      {"at rest", {1000, 1000, 10000}, {0, 0, 0}, false},
      {"moving straight at the eye", {0, 0, 10000}, {0, 0, 100}, false},
      {"glow wholly right of the area", {15000, 0, 10000}, {-100, 0, 0}, false},
      {"glow overlapping the right edge", {13461, 0, 10000}, {-100, 0, 0}, true},
      {"glow wholly below the area", {0, 11000, 10000}, {-100, 0, 0}, false},
      {"glow wholly above the area", {0, -11000, 10000}, {-100, 0, 0}, false},
      {"NaN position", {nan, 0, 10000}, {-100, 0, 0}, false},
      {"NaN velocity", {0, 0, 10000}, {nan, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(0, c.pos, c.vel);
    EXPECT_EQ(Draw(1.0f).size(), c.drawn ? 1u : 0u);
  }
}

TEST(SparkAlpha, CoreAndGlowRules) {
  struct Case {
    int32_t brightness;
    bool mirror;
    uint32_t core;
  };
  // Large values clamp to 255, but negative ones keep their low byte: -14 gives 242 and -256 gives
  // 0. The mirrored rule shifts right by 3, rounding down, so -14 becomes -2 and then 254.
  const Case cores[] = {
      {300, false, 255}, {256, false, 255}, {255, false, 255}, {200, false, 200}, {-14, false, 242},
      {-30, false, 226}, {-256, false, 0},  {2048, true, 255}, {2047, true, 255}, {1600, true, 200},
      {8, true, 1},      {-14, true, 254},
  };
  for (const Case& c : cores) {
    EXPECT_EQ(SparkCoreAlpha(c.brightness, c.mirror), c.core) << c.brightness << (c.mirror ? " mirrored" : "");
  }
  struct GlowCase {
    int32_t brightness;
    uint32_t glow;
  };
  // The glow divides and so rounds towards zero, unlike the mirrored core's shift: with divisor 8,
  // -7 gives 0 and -14 gives -1, whose low byte is 255.
  const GlowCase glows[] = {{1600, 200}, {2048, 255}, {2047, 255}, {-7, 0}, {-14, 255}};
  const int32_t k = MakeSparkPass(1.0f, EngineParams{}).glowDivisor;  // LightPower 2
  for (const GlowCase& c : glows) EXPECT_EQ(SparkGlowAlpha(c.brightness, k), c.glow) << c.brightness;
}

TEST(SparkAlpha, PassValuesForEveryLightPower) {
  // Integer quotients 16 / power and, below, 32 / power: power 3 gives 5 and 10, power 6 gives 2
  // and 5.
  const int32_t direct[] = {16, 8, 5, 4, 3, 2, 2, 2};
  const int32_t mirrored[] = {32, 16, 10, 8, 6, 5, 4, 4};
  for (int32_t power = 1; power <= 8; ++power) {
    EngineParams params;
    params.LightPower = power;
    params.LightRange = power;
    const SparkPass d = MakeSparkPass(1.0f, params);
    const SparkPass m = MakeSparkPass(-1.0f, params);
    EXPECT_EQ(d.glowDivisor, direct[power - 1]) << power;
    EXPECT_EQ(m.glowDivisor, mirrored[power - 1]) << power;
    EXPECT_EQ(d.glowScale, static_cast<float>(power));
    EXPECT_EQ(m.glowScale, static_cast<float>(2 * power));
    EXPECT_FALSE(d.mirror);
    EXPECT_TRUE(m.mirror);
  }
  // Only exactly -1 mirrors.
  EXPECT_FALSE(MakeSparkPass(-0.5f, EngineParams{}).mirror);
}

// 64 groups of 64 slots, one draw each (empty ones included), two groups per
// array in turn; slot order within a group; one scene, additive, sprite.
TEST_F(SparkScene, GroupsAlternateBetweenTheTwoArrays) {
  struct Placed {
    int32_t slot;
    uint8_t red;
  };
  // The slots sit on group borders: 63 ends group 0, 64 starts group 1, 130 and 200 fall in groups
  // 2 and 3, and 4095 is the last slot of group 63. The red value identifies each spark in the
  // output.
  const Placed placed[] = {{0, 1}, {63, 2}, {64, 3}, {130, 4}, {200, 5}, {4095, 6}};
  for (const Placed& p : placed) Put(p.slot, {1000, 1000, 10000}, {-100, 0, 0}).red = p.red;

  scene.Device().draws.clear();
  const int scenesBefore = scene.Device().scenes;
  DrawSparks(MakePassTargets(*scene.display), scene.display->sparkPool, scene.display->params, 1.0f);
  // Read from the device directly, since Draw would drop the empty groups counted here.
  const auto& draws = scene.Device().draws;
  ASSERT_EQ(draws.size(), 64u);
  EXPECT_EQ(scene.Device().scenes, scenesBefore + 1);
  EXPECT_FALSE(scene.Device().inScene);

  const Display& d = *scene.display;
  for (size_t group = 0; group < 64; ++group) {
    SCOPED_TRACE("group " + std::to_string(group));
    const RecordedDraw& draw = draws[group];
    EXPECT_TRUE(draw.indexed);
    EXPECT_TRUE(draw.additive);
    EXPECT_EQ(draw.texture, d.SpriteTexture.get());
    // Groups 0 and 1 use array A, 2 and 3 use B, 4 and 5 use A again.
    EXPECT_EQ(draw.source, (group / 2) % 2 == 0 ? d.BatchVerticesA.data() : d.BatchVerticesB.data());
    EXPECT_EQ(draw.indices.size(), draw.vertices.size() / 8 * 12);
    // Each draw reads the shared index buffer from its start, so vertices are numbered from 0
    // within every group.
    for (size_t i = 0; i < draw.indices.size(); ++i) ASSERT_EQ(draw.indices[i], d.QuadIndexBuffer[i]);
  }
  struct Expected {
    size_t group;
    std::vector<uint8_t> reds;
  };
  const Expected expected[] = {{0, {1, 2}}, {1, {3}}, {2, {4}}, {3, {5}}, {4, {}}, {63, {6}}};
  for (const Expected& e : expected) {
    const RecordedDraw& draw = draws[e.group];
    ASSERT_EQ(draw.vertices.size(), e.reds.size() * 8) << "group " << e.group;
    for (size_t i = 0; i < e.reds.size(); ++i) {
      EXPECT_EQ((draw.vertices[i * 8].diffuse >> 16) & 0xFF, e.reds[i]) << "group " << e.group;
    }
  }
}

}  // namespace
}  // namespace lv
