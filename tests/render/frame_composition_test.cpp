/*
 * Runs frame composition on a display whose device and driver only record, then compares the
 * recorded draws, scenes and presentations with expected values. A test builds a TestDisplay,
 * calls SetUp, changes parameters or ticks and then calls the function it checks; SetUp must come
 * first because the recording device does not exist before it. Scene counts run on from the
 * device's creation, so a test either relies on setup opening none or subtracts the count taken
 * before.
 */
#include "render/frame_composition.h"

#include <gtest/gtest.h>

#include "render/recording_device.h"

namespace lv {
namespace {

using testing::RecordedDraw;
using testing::TestDisplay;

// Marks the water draws in the pass order test, so no other unindexed draw there may start with
// this colour.
constexpr uint32_t kWater = 0x40000080u;
constexpr uint32_t kBlue = 0x800000F0u;
constexpr uint32_t kGreen = 0x8000F000u;
constexpr uint32_t kRed = 0x80F00000u;

struct Xy {
  float x, y;
};

void ExpectQuad(const RecordedDraw& d, const Xy (&corners)[4]) {
  ASSERT_EQ(d.vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(d.vertices[i].x, corners[i].x) << "corner " << i;
    EXPECT_FLOAT_EQ(d.vertices[i].y, corners[i].y) << "corner " << i;
  }
}

TEST(Fade, AlphaIsTheComplementOfAfterImage) {
  for (uint32_t afterImage = 0; afterImage <= 192; ++afterImage) {
    ASSERT_EQ(FadeAlpha(afterImage), 255 - afterImage) << afterImage;
  }
}

// The first draw of a frame: a black quad over the client area in a scene of
// its own, with z, rhw and texture corners as the array holds them (rhw 0
// before any spark has been drawn).
TEST(Fade, BlackQuadOverTheClientArea) {
  struct Case {
    uint16_t afterImage;
    uint32_t diffuse;
  };
  // Alpha is the top byte: 255 - 0 = 0xFF, and 255 - 192 = 63 = 0x3F.
  for (const Case& c : {Case{0, 0xFF000000u}, Case{192, 0x3F000000u}}) {
    SCOPED_TRACE(c.afterImage);
    TestDisplay scene(640, 480);
    scene.SetUp();
    scene.display->params.AfterImage = c.afterImage;
    ComposeFrame(*scene.display, scene.window);
    const auto& draws = scene.Device().draws;
    ASSERT_FALSE(draws.empty());
    const RecordedDraw& fade = draws[0];
    EXPECT_TRUE(fade.indexed);
    EXPECT_FALSE(fade.additive);
    // Compares addresses: the draw has to be given the display's own array, not a copy of it.
    EXPECT_EQ(fade.source, scene.display->BatchVerticesA.data());
    EXPECT_EQ(fade.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ExpectQuad(fade, {{0, 0}, {640, 0}, {0, 480}, {640, 480}});
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(fade.vertices[i].diffuse, c.diffuse);
      EXPECT_EQ(fade.vertices[i].rhw, 0.0f);
      EXPECT_EQ(fade.vertices[i].z, 1.0f);
      // Bit 0 of the corner number selects the right side and bit 1 the bottom: corner 2 at (0,
      // 480) has u 0 and v 1.
      EXPECT_EQ(fade.vertices[i].u, (i & 1) ? 1.0f : 0.0f);
      EXPECT_EQ(fade.vertices[i].v, (i & 2) ? 1.0f : 0.0f);
    }
    EXPECT_EQ(fade.scene, 0);
    EXPECT_GT(draws[1].scene, 0);
  }
}

// Empties the record after setup, so Draw returns just what the overlays added. Draw itself does
// not clear it: a second call would return both sets.
struct OverlayScene {
  OverlayScene(int32_t width, int32_t height, uint32_t ticks) : scene(width, height) {
    scene.SetUp();
    scene.display->SimulationTicks = ticks;
    scene.Device().draws.clear();
  }
  std::vector<RecordedDraw> Draw() {
    DrawOverlays(*scene.display);
    return scene.Device().draws;
  }
  TestDisplay scene;
};

TEST(Overlays, MeterColourByTheCostPerTick) {
  struct Case {
    uint16_t frameRate;
    uint32_t lastFrameTime;
    uint32_t colour;
  };
  // The cost per tick is the frame time over FrameRate + 1, blue up to 25 ms and green up to 35
  // ms, both inclusive. Fractions count: 76 / 3 = 25.33 is green, where whole number division
  // would give 25 and blue.
  const Case cases[] = {
      {0, 0, kBlue},  {0, 25, kBlue},  {0, 26, kGreen},  {0, 35, kGreen},  {0, 36, kRed},
      {2, 75, kBlue}, {2, 76, kGreen}, {2, 105, kGreen}, {2, 106, kRed},   {1, 71, kRed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeterColour(c.lastFrameTime, c.frameRate), c.colour) << c.frameRate << " " << c.lastFrameTime;
  }
}

// FrameRate 2 (three ticks a frame) and a previous frame of 90 ms: 30 ms a
// tick, half of the 60 ms that would span the width.
TEST(Overlays, MeterBarAlongTheBottom) {
  OverlayScene o(800, 600, 900);
  o.scene.display->params.FrameRate = 2;
  o.scene.display->LastFrameTime = 90;
  const auto draws = o.Draw();
  ASSERT_EQ(draws.size(), 1u);  // past tick 390: no logo
  const RecordedDraw& meter = draws[0];
  EXPECT_FALSE(meter.indexed);
  EXPECT_FALSE(meter.additive);
  EXPECT_EQ(meter.texture, nullptr);
  // 30 / 60 of 800 makes the bar 400 wide, and it takes the lowest 20 rows, from 600 - 20 = 580.
  ExpectQuad(meter, {{0, 580}, {400, 580}, {0, 600}, {400, 600}});
  for (size_t i = 0; i < 4; ++i) {
    const gfx::ScreenVertex& v = meter.vertices[i];
    EXPECT_EQ(v.diffuse, kGreen);
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.rhw, 1.0f);
    EXPECT_EQ(v.u, (i & 1) ? 1.0f : 0.0f);
    EXPECT_EQ(v.v, (i & 2) ? 1.0f : 0.0f);
  }
  EXPECT_EQ(o.scene.Device().scenes, 1);
  EXPECT_FALSE(o.scene.Device().inScene);
}

TEST(Overlays, LogoTimingAndSlide) {
  struct Case {
    int32_t width;
    uint32_t ticks;
    size_t draws;  // meter, logo
    uint32_t colour;
    float x0, bottom;
  };
  // One tick into the 90 tick slide the factor is about 0.9889, which puts the left edge near
  // 537.96 and the bottom near 126.58.
  const float s301 = 1.0f - 1.0f * (1.0f / 90.0f);
  // Up to tick 300 the card stands 256 by 128 in the top right corner, at 800 - 256 = 544. Then
  // its left and bottom edges move towards 0 while alpha grows by one a tick, reaching 0x80 + 90 =
  // 0xDA at tick 390, the last with a logo. The meter goes on alone to tick 1000.
  const Case cases[] = {
      {800, 1, 2, 0x80FFFFFFu, 544, 128},
      {800, 300, 2, 0x80FFFFFFu, 544, 128},
      {800, 301, 2, 0x81FFFFFFu, 544 * s301, 128 * s301},
      {800, 390, 2, 0xDAFFFFFFu, 0, 0},
      {800, 391, 1, 0, 0, 0},
      {800, 1000, 1, 0, 0, 0},
      {800, 1001, 0, 0, 0, 0},
      // Narrower than the card: it starts left of the area.
      {200, 10, 2, 0x80FFFFFFu, -56, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " tick " + std::to_string(c.ticks));
    OverlayScene o(c.width, 300, c.ticks);
    const int scenesBefore = o.scene.Device().scenes;
    const auto draws = o.Draw();
    ASSERT_EQ(draws.size(), c.draws);
    // With nothing to draw, no scene may be opened either.
    EXPECT_EQ(o.scene.Device().scenes, scenesBefore + (c.draws > 0 ? 1 : 0));
    if (c.draws < 2) continue;
    const RecordedDraw& logo = draws[1];
    EXPECT_FALSE(logo.indexed);
    EXPECT_FALSE(logo.additive);
    EXPECT_EQ(logo.texture, o.scene.display->LogoTexture.get());
    EXPECT_EQ(logo.scene, draws[0].scene);
    const float w = static_cast<float>(c.width);
    const Xy corners[4] = {{c.x0, 0}, {w, 0}, {c.x0, c.bottom}, {w, c.bottom}};
    for (size_t i = 0; i < 4; ++i) {
      const gfx::ScreenVertex& v = logo.vertices[i];
      EXPECT_NEAR(v.x, corners[i].x, 1e-3) << i;
      EXPECT_NEAR(v.y, corners[i].y, 1e-3) << i;
      EXPECT_EQ(v.diffuse, c.colour);
      EXPECT_EQ(v.z, 1.0f);
      EXPECT_EQ(v.rhw, 1.0f);
      EXPECT_EQ(v.u, (i & 1) ? 1.0f : 0.0f);
      // Only the upper half of the texture is mapped onto the card.
      EXPECT_EQ(v.v, (i & 2) ? 0.5f : 0.0f);
    }
  }
}

TEST(Presentation, BltFromHeight400CopyBelow) {
  struct Case {
    int32_t width, height;
    bool blt;
  };
  for (const Case& c : {Case{640, 400, true}, Case{640, 399, false}, Case{150, 100, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The screen is larger than the client area, so a size taken from the render surface instead
    // of the client would show up below.
    TestDisplay scene(c.width, c.height, 1280, 1024);
    scene.SetUp();
    PresentFrame(*scene.display, scene.window);
    const auto& presented = scene.drivers.driver->presented;
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].blt, c.blt);
    EXPECT_EQ(presented[0].width, c.width);
    EXPECT_EQ(presented[0].height, c.height);
  }
}

// The scenes of one frame in order: fade, [mirrored shells, mirrored sparks,]
// water, shells, sparks, overlays. The water comes once, after the mirrored
// pass, in the direct pass's first scene.
TEST(ComposeFrame, PassesInOrder) {
  struct Case {
    uint16_t reflect, waterDraw;
    uint32_t ticks;
    int scenes;
    int waterScene;  // -1: no water
  };
  // With everything on, fade is scene 0, the mirrored pass 1 and 2, water 3, shells 4, sparks 5
  // and overlays 6; without reflection water moves up to 1. The last case loses the overlay scene
  // because the frame advances the ticks past 1000 before the overlays are drawn.
  const Case cases[] = {
      {1, 1, 0, 7, 3}, {0, 1, 0, 5, 1}, {1, 0, 0, 6, -1}, {0, 0, 0, 4, -1}, {1, 1, 1000, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Reflect " + std::to_string(c.reflect) + " WaterDraw " + std::to_string(c.waterDraw) + " ticks " +
                 std::to_string(c.ticks));
    TestDisplay scene(320, 240);
    scene.SetUp();
    scene.display->params.Reflect = c.reflect;
    scene.display->params.WaterDraw = c.waterDraw;
    scene.display->SimulationTicks = c.ticks;
    const int before = scene.Device().scenes;
    ComposeFrame(*scene.display, scene.window);
    const testing::RecordingDevice& device = scene.Device();
    EXPECT_EQ(device.scenes - before, c.scenes);
    EXPECT_FALSE(device.inScene);
    int water = 0;
    for (const RecordedDraw& d : device.draws) {
      if (d.indexed || d.vertices.empty() || d.vertices[0].diffuse != kWater) continue;
      ++water;
      EXPECT_EQ(d.scene - before, c.waterScene);
    }
    EXPECT_EQ(water, c.waterScene < 0 ? 0 : 256);
    for (const RecordedDraw& d : device.draws) EXPECT_GE(d.scene, 0) << "a draw outside a scene";
  }
}

TEST(ComposeFrame, TicksAndMeasuredDuration) {
  for (uint16_t frameRate : {0, 1, 2}) {
    TestDisplay scene(320, 240);
    scene.SetUp();
    scene.display->params.FrameRate = frameRate;
    scene.clock.step = 7;  // each reading moves the clock on by 7 ms
    ComposeFrame(*scene.display, scene.window);
    ComposeFrame(*scene.display, scene.window);
    // Each frame runs FrameRate + 1 ticks, so two frames give 2, 4 and 6.
    EXPECT_EQ(scene.display->SimulationTicks, 2u * (frameRate + 1u));
    // The duration spans two neighbouring clock readings; one more reading between them would make
    // it 14.
    EXPECT_EQ(scene.display->LastFrameTime, 7u);
    EXPECT_EQ(scene.drivers.driver->presented.size(), 2u);
  }
}

}  // namespace
}  // namespace lv
