/*
 * Checks the life of a shell from its scheduled launch through its flight to the burst.
 * ScheduleLaunch counts down and calls for a launch at zero, LaunchShell fills the lowest free
 * slot from a fixed sequence of draws, and UpdateShells moves the shells and hands them to the
 * burst when the fuse runs out. A pattern of -1 marks a free slot, so the tests read it to see
 * whether a shell was launched or has ended. Most expected values come from steered or copied
 * random sources, which ties the tests to the order of draws.
 */
#include "shells/shell_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "shells/burst_patterns.h"
#include "shells/draw_control.h"
#include "shells/ring_sphere.h"

namespace lv {
namespace {

using test::Draws;
using test::SourceWithDraw;

// The test framework builds a new fixture for each test, so a test may change params without
// affecting the others.
struct ShellFixture : testing::Test {
  std::unique_ptr<ShellTable> table = std::make_unique<ShellTable>();
  std::unique_ptr<SparkPool> pool = std::make_unique<SparkPool>();
  EngineParams params = ComputeEngineParams(SettingsRecord{});

  // Any pattern other than -1 occupies a slot, so 0 is enough to leave no room for a launch.
  void FillTable() {
    for (Shell& shell : table->shells) shell.pattern = 0;
  }
};

// The interval draw is scaled and truncated, so the longest countdown needs the top draw. At
// FrameRate 0 the span is 27 to 45, and 32766 gives 27 + 17 = 44. FrameRate 2 has a third of that,
// 9 to 15.
TEST_F(ShellFixture, LaunchCountdownFollowsTheIntervalDraw) {
  struct Case {
    int32_t frameRate, r;
    uint32_t countdown;
  };
  const Case cases[] = {
      {0, 0, 27}, {0, 32766, 44}, {0, 32767, 45}, {2, 0, 9}, {2, 32766, 14}, {2, 32767, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "FrameRate " << c.frameRate << " r " << c.r);
    SettingsRecord settings;
    settings.FrameRate = c.frameRate;
    const EngineParams p = ComputeEngineParams(settings);
    ResetShells(*table);
    // A launch into a free table takes eight draws; the interval is the ninth.
    RandomSource random = SourceWithDraw(8, c.r);
    ScheduleLaunch(*table, random, p);
    // If no shell had been launched, fewer draws would have been used and the steered draw would
    // not be the interval.
    EXPECT_GE(table->shells[0].pattern, 0);
    EXPECT_EQ(table->launchCountdown, c.countdown);
  }
}

TEST_F(ShellFixture, LaunchesInTheFirstFrameAndAgainTheFrameAfterTheCountdownEnds) {
  ResetShells(*table);
  RandomSource random{12345};
  ScheduleLaunch(*table, random, params);
  ASSERT_GE(table->shells[0].pattern, 0);
  const uint32_t countdown = table->launchCountdown;
  ASSERT_GT(countdown, 0u);
  // The call that brings the counter to 0 does not launch yet. With a countdown of 27, the 27
  // calls after the first launch only count, and the 28th launches into slot 1.
  for (uint32_t frame = 0; frame < countdown; ++frame) {
    ScheduleLaunch(*table, random, params);
    ASSERT_EQ(table->shells[1].pattern, -1) << "frame " << frame;
  }
  EXPECT_EQ(table->launchCountdown, 0u);
  ScheduleLaunch(*table, random, params);
  EXPECT_GE(table->shells[1].pattern, 0);
}

TEST_F(ShellFixture, LaunchTakesItsDrawsInOrder) {
  ResetShells(*table);
  table->shells[0].pattern = 3;  // the lowest free slot is 1
  RandomSource random{987654321};
  const std::vector<int32_t> d = Draws(random, 8);
  LaunchShell(*table, random);
  const Shell& s = table->shells[1];
  // The order is pattern, hue, saturation, position x and z, then velocity x, z and y, with the
  // vertical speed last. The float comparisons are exact, so the expressions must round just as
  // the launch code does.
  EXPECT_EQ(s.pattern, d[0] * 8 / 32767);
  const Colour colour = HueColour(d[1] * 255 / 32767, d[2] * 255 / 32767);
  EXPECT_EQ(s.colour.red, colour.red);
  EXPECT_EQ(s.colour.green, colour.green);
  EXPECT_EQ(s.colour.blue, colour.blue);
  EXPECT_EQ(s.pos.x, static_cast<float>(d[3]) * (10000.0f / 32767.0f) - 5000.0f);
  EXPECT_EQ(s.pos.y, 0.0f);
  EXPECT_EQ(s.pos.z, static_cast<float>(d[4]) * (10000.0f / 32767.0f) - 5000.0f);
  EXPECT_EQ(s.vel.x, static_cast<float>(d[5]) * (100.0f / 32767.0f) - 50.0f);
  EXPECT_EQ(s.vel.z, static_cast<float>(d[6]) * (100.0f / 32767.0f) - 50.0f);
  EXPECT_EQ(s.vel.y, static_cast<float>(d[7]) * (100.0f / 32767.0f) + 300.0f);
  EXPECT_EQ(s.fuse, 150);
  EXPECT_EQ(random.state, test::Advanced(RandomSource{987654321}, 8).state);
}

// The pattern is draw * 8 / 32767 in integers: 32767 gives 8, 32766 gives 7.9998, cut to 7, and
// 4096 is the lowest draw for 1, since 32768 / 32767 truncates to 1.
TEST_F(ShellFixture, PatternEightOnlyForTheTopDraw) {
  const std::pair<int32_t, int32_t> cases[] = {{32767, 8}, {32766, 7}, {0, 0}, {4096, 1}};
  for (const auto& [r, pattern] : cases) {
    ResetShells(*table);
    RandomSource random = SourceWithDraw(0, r);
    LaunchShell(*table, random);
    EXPECT_EQ(table->shells[0].pattern, pattern) << "r " << r;
  }
}

TEST_F(ShellFixture, LaunchIntoAFullTableUsesOneDraw) {
  FillTable();
  const Shell before = table->shells[0];
  RandomSource random{42};
  LaunchShell(*table, random);
  // The pattern is drawn before the search for a slot, so a failed launch still costs that draw.
  EXPECT_EQ(random.state, test::Advanced(RandomSource{42}, 1).state);
  EXPECT_EQ(table->shells[0].fuse, before.fuse);
  // The scheduling still draws its interval.
  table->launchCountdown = 0;
  ScheduleLaunch(*table, random, params);
  // Three draws in total: one for the first failed launch, one for the failed launch inside
  // ScheduleLaunch and one for the interval.
  EXPECT_EQ(random.state, test::Advanced(RandomSource{42}, 3).state);
  EXPECT_GE(table->launchCountdown, 27u);
}

// A tick sets vel.y to (vel.y - 1) * 0.99 and then moves the shell. After n ticks the speed is (v
// + 99) * 0.99^n - 99, so a start of 300 gives 399 * 0.2215 - 99, about -10.64, after 150 ticks.
TEST_F(ShellFixture, FlightReachesTheStatedBurstPoints) {
  struct Case {
    float velX, velY;
    float burstX, burstY, finalVelY;
  };
  const Case cases[] = {
      {50.0f, 300.0f, 3854.0f, 15903.0f, -10.64f},
      {0.0f, 400.0f, 0.0f, 23611.0f, 11.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vel.y " << c.velY);
    ResetShells(*table);
    Shell& shell = table->shells[5];
    shell.pattern = NoBurst;
    shell.pos = {0, 0, 0};
    shell.vel = {c.velX, c.velY, 0};
    shell.fuse = 150;
    RandomSource random{1};
    for (int tick = 1; tick <= 149; ++tick) {
      UpdateShells(*table, *pool, random, params);
      ASSERT_EQ(shell.pattern, NoBurst) << "tick " << tick;
      if (tick == 1) {
        // Brightness is 16 times the fuse before it is counted down: 16 * 150 = 2400 on the first
        // tick and 16 * 1 = 16 on the last.
        EXPECT_EQ(shell.brightness, 2400);
      }
    }
    UpdateShells(*table, *pool, random, params);
    // Freeing the slot changes the pattern and leaves the other fields as they were, so the end of
    // the flight can still be read from it.
    EXPECT_EQ(shell.pattern, -1);
    EXPECT_EQ(shell.fuse, 0);
    EXPECT_EQ(shell.brightness, 16);
    EXPECT_NEAR(shell.pos.x, c.burstX, 1.0f);
    EXPECT_NEAR(shell.pos.y, c.burstY, 1.0f);
    EXPECT_NEAR(shell.vel.y, c.finalVelY, 0.1f);
  }
}

// By the same tick rule the vertical speed is about 0.69 after 138 ticks and about -0.31 after
// 139.
TEST_F(ShellFixture, AShellAt300TurnsDownOnItsTick139) {
  ResetShells(*table);
  Shell& shell = table->shells[0];
  shell.pattern = NoBurst;
  shell.vel = {0, 300.0f, 0};
  shell.fuse = 150;
  RandomSource random{1};
  for (int tick = 1; tick <= 138; ++tick) UpdateShells(*table, *pool, random, params);
  EXPECT_GT(shell.vel.y, 0.0f);
  UpdateShells(*table, *pool, random, params);
  EXPECT_LT(shell.vel.y, 0.0f);
}

TEST_F(ShellFixture, BurstStartsAtThePositionOfTheLastTick) {
  ResetShells(*table);
  params.Flash = 1;
  Shell& shell = table->shells[0];
  shell.pattern = PlainBurst;
  shell.pos = {10.0f, 5000.0f, -20.0f};
  shell.vel = {3.0f, 40.0f, -7.0f};
  // A fuse of 1 runs out in this update, so the shell moves once and bursts in the same call.
  shell.fuse = 1;
  RandomSource random{77};
  UpdateShells(*table, *pool, random, params);
  const Spark& flash = pool->sparks[1];
  ASSERT_EQ(flash.kind, SparkKind::FlashNew);
  EXPECT_EQ(flash.pos.x, shell.pos.x);
  EXPECT_EQ(flash.pos.y, shell.pos.y);
  EXPECT_EQ(flash.pos.z, shell.pos.z);
  // The speed changes before the move: (40 - 1) * 0.99 = 38.61, so the burst is at height 5038.61.
  // Moving first would give 5040.
  EXPECT_EQ(shell.pos.y, 5000.0f + (40.0f - 1.0f) * 0.99f);
  EXPECT_EQ(shell.pattern, -1);
  EXPECT_EQ(shell.brightness, 16);
}

}  // namespace
}  // namespace lv
