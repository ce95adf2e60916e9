#include "render/water_and_shells.h"

#include <gtest/gtest.h>

#include <limits>

#include "render/frame_composition.h"
#include "render/recording_device.h"

namespace lv {
namespace {

using testing::RecordedDraw;
using testing::TestDisplay;

constexpr uint32_t kWater = 0x40000080u;

// 800 x 600 client (A = 300, B = 400), the pinhole camera: clip w = z.
struct ShellScene : ::testing::Test {
  ShellScene() : scene(800, 600) {
    scene.SetUp();
    testing::SetPinholeMatrices(scene.display->camera);
    scene.display->params.LightRange = 2;
    scene.display->params.LightPower = 2;
  }

  Shell& Put(int32_t slot, Vec3 pos, Vec3 vel, int32_t brightness = 2400, Colour colour = {1.0f, 0.5f, 0.25f}) {
    Shell& s = scene.display->shellTable.shells[static_cast<size_t>(slot)];
    s.pos = pos;
    s.vel = vel;
    s.colour = colour;
    s.fuse = 100;
    s.brightness = brightness;
    s.pattern = 0;  // a plain burst
    return s;
  }

  std::vector<RecordedDraw> Draw(float sign) {
    scene.Device().draws.clear();
    DrawWaterAndShells(MakePassTargets(*scene.display), scene.display->shellTable, scene.display->params, sign);
    return scene.Device().NonEmpty();
  }

  // The draws of the shells: the indexed ones.
  std::vector<RecordedDraw> Shells(float sign) {
    std::vector<RecordedDraw> out;
    for (auto& d : Draw(sign)) {
      if (d.indexed) out.push_back(d);
    }
    return out;
  }

  TestDisplay scene;
};

struct Corner {
  float x, y;
};

// A shell at w = 20000 moving 100 a tick sideways: core half-diagonal
// 768 x 300 / 20000 = 11.52 px, glow 23.04 px (LightRange 2), streak 16 ticks
// of motion, 24 px. Mirrored, the glow is 46.08 px and outreaches the streak.
TEST_F(ShellScene, HandWorkedShellInBothPasses) {
  Put(3, {2000, 2000, 20000}, {100, 0, 0});
  struct Case {
    const char* name;
    float sign;
    Corner corners[8];
    uint32_t core, glow;
  };
  // Colour (1, 0.5, 0.25) gives ff 7f 3f. Brightness 2400: core alpha 255
  // direct and trunc(255 x 2400 / 4080) = 150 mirrored; glow with LightPower 2
  // 255 and 150.
  const Case cases[] = {
      {"direct",
       1.0f,
       {{418.48f, 330}, {430, 318.48f}, {430, 341.52f}, {441.52f, 330},
        {406, 330},     {430, 306.96f}, {430, 353.04f}, {453.04f, 330}},
       0xFFFF7F3Fu,
       0xFFFF7F3Fu},
      {"mirrored",
       -1.0f,
       {{418.48f, 270}, {430, 258.48f}, {430, 281.52f}, {441.52f, 270},
        {383.92f, 270}, {430, 223.92f}, {430, 316.08f}, {476.08f, 270}},
       0x96FF7F3Fu,
       0x96FF7F3Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draws = Shells(c.sign);
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& d = draws[0];
    EXPECT_TRUE(d.additive);
    EXPECT_EQ(d.texture, scene.display->SpriteTexture.get());
    ASSERT_EQ(d.vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE("vertex " + std::to_string(i));
      const gfx::ScreenVertex& v = d.vertices[static_cast<size_t>(i)];
      EXPECT_NEAR(v.x, c.corners[i].x, 1e-3);
      EXPECT_NEAR(v.y, c.corners[i].y, 1e-3);
      EXPECT_EQ(v.diffuse, i < 4 ? c.core : c.glow);
      EXPECT_FLOAT_EQ(v.rhw, 1.0f / 20000.0f);
      EXPECT_EQ(v.z, 1.0f);
      EXPECT_EQ(v.u, (i & 1) ? 1.0f : 0.0f);
      EXPECT_EQ(v.v, (i & 2) ? 1.0f : 0.0f);
    }
  }
}

TEST_F(ShellScene, AlphasAndChannels) {
  struct Case {
    int32_t brightness;
    int32_t lightPower;
    float sign;
    Colour colour;
    uint32_t core, glow;
  };
  const Case cases[] = {
      {2400, 2, 1.0f, {1, 1, 1}, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {2400, 2, -1.0f, {1, 1, 1}, 0x96FFFFFFu, 0x96FFFFFFu},
      {16, 2, 1.0f, {1, 1, 1}, 0x10FFFFFFu, 0x02FFFFFFu},
      {16, 2, -1.0f, {1, 1, 1}, 0x01FFFFFFu, 0x01FFFFFFu},
      {1000, 8, 1.0f, {1, 1, 1}, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {1000, 1, 1.0f, {1, 1, 1}, 0xFFFFFFFFu, 0x3EFFFFFFu},
      // A component slightly above 1 (a hue of 256) stays at 255; below 0 is 0.
      {2400, 2, 1.0f, {1.0039f, 0.5f, -0.25f}, 0xFFFF7F00u, 0xFFFF7F00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("brightness " + std::to_string(c.brightness) + " power " + std::to_string(c.lightPower) +
                 (c.sign < 0 ? " mirrored" : ""));
    scene.display->params.LightPower = c.lightPower;
    Put(0, {0, 2000, 20000}, {100, 0, 0}, c.brightness, c.colour);
    const auto draws = Shells(c.sign);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, c.core);
    EXPECT_EQ(draws[0].vertices[4].diffuse, c.glow);
  }
}

TEST_F(ShellScene, ShellsThatAreNotDrawnAndOnesFarOffScreenThatAre) {
  struct Case {
    const char* name;
    Vec3 pos, vel;
    bool drawn;
  };
  const Case cases[] = {
      {"w below 1000", {0, 0, 999}, {-1, 0, 0}, false},
      {"w below 1000 one tick ago", {0, 0, 1000}, {-1, 0, 1}, false},
      {"no motion on screen", {0, 0, 10000}, {0, 0, 100}, false},
      // No test against the screen's edges.
      {"far right of the area", {90000, 0, 10000}, {-100, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(7, c.pos, c.vel);
    EXPECT_EQ(Shells(1.0f).size(), c.drawn ? 1u : 0u);
  }
}

// The k-th shell drawn takes vertices 8k..8k+7 and the quad pattern from 8k;
// free slots and skipped shells take nothing.
TEST_F(ShellScene, AllShellsOfAPassGoInOneIndexedDraw) {
  Put(1, {0, 2000, 20000}, {100, 0, 0});
  Put(2, {0, 0, 999}, {100, 0, 0});  // too near: skipped
  Put(40, {1000, 2000, 20000}, {0, 100, 0});
  const auto draws = Shells(1.0f);
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].vertices.size(), 16u);
  const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3, 4,  5,  6,  6,  5,  7,
                                         8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15};
  EXPECT_EQ(draws[0].indices, indices);
  EXPECT_EQ(draws[0].source, scene.display->ShellVertices.data());
}

TEST_F(ShellScene, WaterOnlyInTheDirectPassAndOnlyWithWaterDraw) {
  struct Case {
    float sign;
    uint16_t waterDraw;
    size_t squares;
  };
  const Case cases[] = {{1.0f, 1, 256}, {-1.0f, 1, 0}, {1.0f, 0, 0}, {-1.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sign " + std::to_string(c.sign) + " WaterDraw " + std::to_string(c.waterDraw));
    scene.display->params.WaterDraw = c.waterDraw;
    size_t squares = 0;
    for (const RecordedDraw& d : Draw(c.sign)) {
      if (d.indexed) continue;
      ++squares;
      EXPECT_FALSE(d.additive);
      EXPECT_EQ(d.texture, nullptr);
      ASSERT_EQ(d.vertices.size(), 4u);
      for (const auto& v : d.vertices) EXPECT_EQ(v.diffuse, kWater);
    }
    EXPECT_EQ(squares, c.squares);
  }
}

// Rows of z from -40000, columns of x within them; corners (x0, z0),
// (x0 + 5000, z0), (x0, z0 + 5000), (x0 + 5000, z0 + 5000), projected without
// any test on w. With the pinhole camera x / z is all that moves.
TEST_F(ShellScene, WaterSquaresCoverTheFieldRowByRow) {
  const auto draws = Draw(1.0f);
  ASSERT_GE(draws.size(), 256u);
  struct Case {
    size_t square;
    float x[4];
    float rhw[4];
  };
  const Case cases[] = {
      // x0 = z0 = -40000: x / z = 1, 0.875, 1.142857, 1.
      {0, {700, 662.5f, 742.857143f, 700}, {-1 / 40000.0f, -1 / 40000.0f, -1 / 35000.0f, -1 / 35000.0f}},
      // Second square of the first row: x0 = -35000.
      {1, {662.5f, 625, 700, 657.142857f}, {-1 / 40000.0f, -1 / 40000.0f, -1 / 35000.0f, -1 / 35000.0f}},
      // First square of the second row: z0 = -35000.
      {16, {742.857143f, 700, 800, 750}, {-1 / 35000.0f, -1 / 35000.0f, -1 / 30000.0f, -1 / 30000.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("square " + std::to_string(c.square));
    const RecordedDraw& d = draws[c.square];
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(d.vertices[i].x, c.x[i], 1e-3) << "corner " << i;
      EXPECT_FLOAT_EQ(d.vertices[i].y, 300.0f) << "corner " << i;
      EXPECT_FLOAT_EQ(d.vertices[i].rhw, c.rhw[i]) << "corner " << i;
    }
  }
  // The row at z0 = 0 has a corner at w = 0: sent all the same.
  EXPECT_EQ(draws[8 * 16].vertices[0].rhw, std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace lv
