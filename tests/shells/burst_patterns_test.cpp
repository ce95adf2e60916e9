/*
 * Runs BurstShell on steered random sources and checks the sparks it leaves in the pool: their
 * kind, number, life, speed, colour, thrust and direction. A test either fixes one draw or reads
 * ahead with Draws, which works on a copy, then bursts from the same starting state and compares
 * the sparks with values computed from those draws. The order of draws is therefore part of what
 * is tested, and adding, dropping or swapping one breaks expectations. The pool and its cursor are
 * shared state: from cursor 0 the flash search lands on slot 1 and the sparks follow from slot 2.
 */
#include "shells/burst_patterns.h"

#include <gtest/gtest.h>

#include <math.h>

#include <map>
#include <memory>
#include <vector>

#include "shells/draw_control.h"
#include "shells/ring_sphere.h"

namespace lv {
namespace {

using test::Draws;
using test::FindSource;
using test::SourceWithDraw;

// Draw numbers within a burst: alpha, beta, hue, saturation, multicolour
// flag, speed, then the sparks.
constexpr int kFlagDraw = 4;
// NoBurst stops before this draw, so a speed exists for the other patterns only.
constexpr int kSpeedDraw = 5;
// In the single-colour and multicolour patterns this is the first spark's life. A TwoColourBurst
// spends two draws here on the colour of its first sphere before any spark is made.
constexpr int kFirstSparkDraw = 6;

EngineParams ParamsFor(int32_t quality, int32_t flash) {
  SettingsRecord settings;
  settings.Quality = quality;
  settings.Flash = flash;
  return ComputeEngineParams(settings);
}

// The shell starts away from the origin and moving, so a burst that failed to pass on its position
// or velocity would show up in the comparisons.
struct BurstFixture : testing::Test {
  std::unique_ptr<SparkPool> pool = std::make_unique<SparkPool>();
  Shell shell;

  BurstFixture() {
    shell.pos = {100.0f, 15000.0f, -300.0f};
    shell.vel = {2.0f, -3.0f, 1.5f};
  }

  // An empty pool searched from slot 1 on (the reset keeps the cursor).
  void Empty() {
    // Both steps are needed: without setting the cursor back, a second burst in the same test
    // would start after the last slot of the previous one, and the fixed indices 1 and 2 would
    // miss.
    ResetSparks(*pool);
    pool->sparkCursor = 0;
  }

  void Burst(int32_t pattern, RandomSource& random, const EngineParams& params) {
    shell.pattern = pattern;
    BurstShell(shell, *pool, random, params);
  }

  // Free slots are left out, so an untouched pool gives an empty map. Comparing whole maps also
  // fails on a kind that was not expected, not just on a wrong count.
  std::map<int, int> KindCounts() const {
    std::map<int, int> counts;
    for (const Spark& s : pool->sparks)
      if (s.kind != SparkKind::Free) ++counts[s.kind];
    return counts;
  }

  // The sparks of the burst in the order they were made (the flash excluded).
  std::vector<const Spark*> Made() const {
    // Slot order equals order of making as long as the search started at cursor 0 and did not wrap
    // round the end of the pool.
    std::vector<const Spark*> made;
    for (const Spark& s : pool->sparks)
      if (s.kind != SparkKind::Free && s.kind != SparkKind::FlashNew) made.push_back(&s);
    return made;
  }

  // Sparks inherit the shell's velocity, so it is subtracted to recover the speed the sphere gave
  // them.
  float RelativeSpeed(const Spark& s) const {
    const float x = s.vel.x - shell.vel.x, y = s.vel.y - shell.vel.y, z = s.vel.z - shell.vel.z;
    return sqrtf(x * x + y * y + z * z);
  }
};

// Quality selects the ring count and with it the sparks per sphere. The two-sphere patterns hold
// twice the base 16 count, for example 2 * 244 = 488 at quality 2, while SphereBurst uses the much
// smaller base 5 count.
TEST_F(BurstFixture, SparksPerSphereAndOneFlash) {
  struct Case {
    int32_t quality, ringBase16, ringBase5;
  };
  const Case cases[] = {{0, 148, 10}, {1, 177, 18}, {2, 244, 18}, {3, 318, 28}, {4, 502, 43}, {5, 1290, 124}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Quality " << c.quality);
    const EngineParams params = ParamsFor(c.quality, 1);
    const std::pair<int32_t, std::map<int, int>> expected[] = {
        {PlainBurst, {{SparkKind::Plain, c.ringBase16}, {SparkKind::FlashNew, 1}}},
        {DoubleBurst, {{SparkKind::Plain, 2 * c.ringBase16}, {SparkKind::FlashNew, 1}}},
        {TwoColourBurst, {{SparkKind::Plain, 2 * c.ringBase16}, {SparkKind::FlashNew, 1}}},
        {SphereBurst, {{SparkKind::Sphere, c.ringBase5}, {SparkKind::FlashNew, 1}}},
        {CometBurst, {{SparkKind::Comet, c.ringBase16}, {SparkKind::FlashNew, 1}}},
    };
    for (const auto& [pattern, counts] : expected) {
      Empty();
      RandomSource random{static_cast<uint32_t>(1000 + pattern)};
      Burst(pattern, random, params);
      EXPECT_EQ(KindCounts(), counts) << "pattern " << pattern;
    }
  }
}

TEST_F(BurstFixture, EachPatternMakesItsKindSizeAndLife) {
  struct Case {
    int32_t pattern;
    SparkKind kind;
    int16_t size;
    int32_t lifeMin, lifeMax;
  };
  const Case cases[] = {
      {PlainBurst, SparkKind::Plain, 256, 100, 120},  {TripleBurst, SparkKind::Triple, 256, 80, 100},
      {SphereBurst, SparkKind::Sphere, 1024, 50, 70}, {DoubleBurst, SparkKind::Plain, 256, 100, 120},
      {TwoColourBurst, SparkKind::Plain, 256, 100, 120}, {CometBurst, SparkKind::Comet, 384, 150, 230},
      {KickBurst, SparkKind::Kick, 256, 150, 200},    {PairBurst, SparkKind::Pair, 256, 130, 160},
  };
  const EngineParams params = ParamsFor(2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern);
    Empty();
    RandomSource random{static_cast<uint32_t>(31 * c.pattern + 5)};
    Burst(c.pattern, random, params);
    const std::vector<const Spark*> made = Made();
    ASSERT_FALSE(made.empty());
    for (const Spark* s : made) {
      ASSERT_EQ(s->kind, c.kind);
      ASSERT_EQ(s->size, c.size);
      ASSERT_GE(s->life, c.lifeMin);
      ASSERT_LE(s->life, c.lifeMax);
      // Brightness starts at 16 per tick of life, so a spark with life 100 starts at 1600.
      ASSERT_EQ(s->brightness, 16 * s->life);
      ASSERT_EQ(s->pos.x, shell.pos.x);
      ASSERT_EQ(s->pos.y, shell.pos.y);
      ASSERT_EQ(s->pos.z, shell.pos.z);
    }
  }
}

// The life is the lower end plus the span scaled by r / 32767 and truncated, so the upper end
// needs the top draw exactly. For the span of 20, 32767 gives 100 + 20 = 120, but 32766 gives
// 19.99, cut to 19, hence 119.
TEST_F(BurstFixture, LifeReachesBothEndsOfItsSpan) {
  struct Case {
    int32_t pattern, r, life;
  };
  const Case cases[] = {
      {PlainBurst, 0, 100}, {PlainBurst, 32767, 120}, {PlainBurst, 32766, 119},
      {CometBurst, 0, 150}, {CometBurst, 32767, 230}, {SphereBurst, 32767, 70},
  };
  const EngineParams params = ParamsFor(2, 1);
  for (const Case& c : cases) {
    Empty();
    RandomSource random = SourceWithDraw(kFirstSparkDraw, c.r);
    Burst(c.pattern, random, params);
    // Slot 1 holds the flash, slot 2 the first spark.
    EXPECT_EQ(pool->sparks[2].life, c.life) << "pattern " << c.pattern << " r " << c.r;
  }
}

// One speed draw sets both values: the flash size is 51.2 times the speed, so 200 gives 10240 and
// 600 gives 30720, which still fits the int16_t size. The rows use the extreme draws 0 and 32767
// to pin the ends of the speed ranges.
TEST_F(BurstFixture, SpeedSetsTheFlashAndTheSphere) {
  struct Case {
    int32_t pattern, r;
    int16_t flashSize;
    float speed;
  };
  const Case cases[] = {
      {PlainBurst, 32767, 30720, 600.0f}, {PlainBurst, 0, 10240, 200.0f},  {SphereBurst, 32767, 20480, 400.0f},
      {DoubleBurst, 0, 5120, 100.0f},     {CometBurst, 32767, 10240, 200.0f}, {KickBurst, 0, 10240, 200.0f},
  };
  const EngineParams params = ParamsFor(2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " r " << c.r);
    Empty();
    RandomSource random = SourceWithDraw(kSpeedDraw, c.r);
    Burst(c.pattern, random, params);
    EXPECT_EQ(pool->sparks[1].kind, SparkKind::FlashNew);
    EXPECT_EQ(pool->sparks[1].size, c.flashSize);
    EXPECT_EQ(pool->sparks[1].life, 3);
    EXPECT_NEAR(RelativeSpeed(pool->sparks[2]), c.speed, c.speed * 1e-5f);
  }
}

TEST_F(BurstFixture, TheSecondSphereFliesAHundredFaster) {
  const EngineParams params = ParamsFor(2, 0);
  for (int32_t pattern : {DoubleBurst, TwoColourBurst}) {
    Empty();
    RandomSource random = SourceWithDraw(kSpeedDraw, 16000);
    // About 195.3 + 100 = 295.3 for the first sphere, so the second is expected at 395.3. One draw
    // serves both spheres.
    const float speed = 16000.0f * (400.0f / 32767.0f) + 100.0f;
    Burst(pattern, random, params);
    const std::vector<const Spark*> made = Made();
    ASSERT_EQ(made.size(), 488u);
    for (size_t i = 0; i < made.size(); ++i) {
      // At quality 2 a sphere has 244 sparks, so index 244 is the first one of the second sphere.
      const float expected = i < 244 ? speed : speed + 100.0f;
      ASSERT_NEAR(RelativeSpeed(*made[i]), expected, 0.01f) << "pattern " << pattern << " spark " << i;
    }
  }
}

TEST_F(BurstFixture, SingleColourBurstFlashesWhiteAndSharesTheBurstColour) {
  const EngineParams params = ParamsFor(2, 1);
  // The flag is draw * 2 / 32767 in integers. 16383 is the highest draw that still gives 0, since
  // 32766 / 32767 truncates to 0.
  RandomSource random = SourceWithDraw(kFlagDraw, 16383);  // flag 0
  const std::vector<int32_t> d = Draws(random, 5);
  Burst(PlainBurst, random, params);
  // Hue and saturation are scaled by 256, not 255, so the top draw gives 256 itself.
  const Colour c = HueColour(d[2] * 256 / 32767, d[3] * 256 / 32767);
  const Spark& flash = pool->sparks[1];
  EXPECT_EQ(flash.red, 255);
  EXPECT_EQ(flash.green, 255);
  EXPECT_EQ(flash.blue, 255);
  for (const Spark* s : Made()) {
    ASSERT_EQ(s->red, ColourByte(c.red));
    ASSERT_EQ(s->green, ColourByte(c.green));
    ASSERT_EQ(s->blue, ColourByte(c.blue));
  }
}

TEST_F(BurstFixture, MulticolourBurstFlashesInTheBurstColourAndDrawsEachSpark) {
  const EngineParams params = ParamsFor(2, 1);
  // 16384 is the lowest draw for flag 1, as 32768 / 32767 truncates to 1, and 32767 is the one
  // draw that gives 2. Both must behave as multicolour.
  for (int32_t flagDraw : {16384, 32767}) {  // flags 1 and 2
    SCOPED_TRACE(flagDraw);
    Empty();
    RandomSource random = SourceWithDraw(kFlagDraw, flagDraw);
    const std::vector<int32_t> d = Draws(random, kFirstSparkDraw + 3);
    Burst(PlainBurst, random, params);
    const Colour burst = HueColour(d[2] * 256 / 32767, d[3] * 256 / 32767);
    EXPECT_EQ(pool->sparks[1].red, ColourByte(burst.red));
    EXPECT_EQ(pool->sparks[1].green, ColourByte(burst.green));
    EXPECT_EQ(pool->sparks[1].blue, ColourByte(burst.blue));
    // The first spark: life, then saturation, then hue.
    const Colour first = HueColour(d[kFirstSparkDraw + 2] * 256 / 32767, d[kFirstSparkDraw + 1] * 256 / 32767);
    EXPECT_EQ(pool->sparks[2].red, ColourByte(first.red));
    EXPECT_EQ(pool->sparks[2].green, ColourByte(first.green));
    EXPECT_EQ(pool->sparks[2].blue, ColourByte(first.blue));
    // Colours drawn per spark may coincide by chance, so the test asks for more than 100 of the
    // 244 to differ from the first spark instead of all of them.
    int differing = 0;
    for (const Spark* s : Made()) differing += s->red != pool->sparks[2].red || s->green != pool->sparks[2].green;
    EXPECT_GT(differing, 100);
  }
}

TEST_F(BurstFixture, TwoColourBurstFlashesWhiteAndColoursEachSphereOnItsOwn) {
  const EngineParams params = ParamsFor(2, 1);
  RandomSource random = SourceWithDraw(kFlagDraw, 32767);  // the flag is ignored
  const std::vector<int32_t> d = Draws(random, kFirstSparkDraw + 2);
  Burst(TwoColourBurst, random, params);
  EXPECT_EQ(pool->sparks[1].red, 255);
  EXPECT_EQ(pool->sparks[1].green, 255);
  EXPECT_EQ(pool->sparks[1].blue, 255);
  // A sphere colour draws hue before saturation and scales by 255, whereas a multicolour spark
  // draws saturation first and scales by 256.
  const Colour firstSphere = HueColour(d[kFirstSparkDraw] * 255 / 32767, d[kFirstSparkDraw + 1] * 255 / 32767);
  const std::vector<const Spark*> made = Made();
  ASSERT_EQ(made.size(), 488u);
  for (size_t i = 0; i < 244; ++i) {
    ASSERT_EQ(made[i]->red, ColourByte(firstSphere.red));
    ASSERT_EQ(made[i]->green, ColourByte(firstSphere.green));
    ASSERT_EQ(made[i]->blue, ColourByte(firstSphere.blue));
  }
  // The second sphere's colour draws come after the 244 lives of the first, so its sparks are
  // compared with its own first spark, made[244], instead of a computed colour.
  for (size_t i = 245; i < 488; ++i) {
    ASSERT_EQ(made[i]->red, made[244]->red);
    ASSERT_EQ(made[i]->green, made[244]->green);
    ASSERT_EQ(made[i]->blue, made[244]->blue);
  }
}

TEST_F(BurstFixture, BurstHue256GivesRedByteZeroFromSaturation168) {
  const EngineParams params = ParamsFor(2, 0);
  // Hue draw 32767 (hue 256), saturation 168 or more, single colour.
  RandomSource random = FindSource(2, 32767, 5, [](const std::vector<int32_t>& d) {
    return d[3] * 256 / 32767 >= 168 && d[kFlagDraw] * 2 / 32767 == 0;
  });
  Burst(PlainBurst, random, params);
  for (const Spark* s : Made()) ASSERT_EQ(s->red, 0);
}

TEST_F(BurstFixture, KickSparksDrawTheirThrustAfterTheirColour) {
  const EngineParams params = ParamsFor(2, 0);
  // Flag 2 makes the burst multicolour, so a spark takes five draws: three for life and colour and
  // two for the thrust. With a single colour the angles would sit two draws earlier.
  RandomSource random = SourceWithDraw(kFlagDraw, 32767);
  const std::vector<int32_t> d = Draws(random, kFirstSparkDraw + 5);
  Burst(KickBurst, random, params);
  // The flash is off, but its search has moved the cursor onto slot 1.
  EXPECT_EQ(pool->sparks[1].kind, SparkKind::Free);
  const Spark& first = pool->sparks[2];
  ASSERT_EQ(first.kind, SparkKind::Kick);
  // life, saturation, hue, then the two thrust angles.
  const float u = static_cast<float>(d[kFirstSparkDraw + 3]) * 1.9175329e-04f;
  const float w = static_cast<float>(d[kFirstSparkDraw + 4]) * 1.9175329e-04f;
  EXPECT_EQ(first.thrust[0], static_cast<int32_t>(100.0f * cosf(u) * sinf(w)));
  EXPECT_EQ(first.thrust[1], static_cast<int32_t>(100.0f * cosf(w)));
  EXPECT_EQ(first.thrust[2], static_cast<int32_t>(100.0f * sinf(u) * sinf(w)));
  for (const Spark* s : Made()) {
    float lengthSquared = 0;
    for (int32_t t : s->thrust) {
      ASSERT_LE(t, 100);
      ASSERT_GE(t, -100);
      lengthSquared += static_cast<float>(t * t);
    }
    ASSERT_LE(sqrtf(lengthSquared), 100.0f);
    // Truncating towards zero shortens a component by less than 1, so a vector of length 100 loses
    // less than the square root of 3, about 1.73, and stays above 98.
    ASSERT_GE(sqrtf(lengthSquared), 98.0f);
  }
}

TEST_F(BurstFixture, OtherSparksLeaveThrustAlone) {
  // 7 is a marker value: any write to thrust, whether for a comet spark, the flash or an unused
  // slot, would replace it.
  for (Spark& s : pool->sparks) s.thrust[0] = s.thrust[1] = s.thrust[2] = 7;
  RandomSource random{4242};
  Burst(CometBurst, random, ParamsFor(2, 1));
  for (const Spark& s : pool->sparks) {
    ASSERT_EQ(s.thrust[0], 7);
    ASSERT_EQ(s.thrust[1], 7);
    ASSERT_EQ(s.thrust[2], 7);
  }
}

TEST_F(BurstFixture, UnturnedSphereHasVerticalPolesAndItsFirstSparkLeansTowardsX) {
  shell.vel = {0, 0, 0};
  // Alpha and beta must both be 0 to leave the sphere unturned. The search fixes draw 0 and looks
  // for a source whose next draw is 0 as well.
  RandomSource random = FindSource(0, 0, 2, [](const std::vector<int32_t>& d) { return d[1] == 0; });
  Burst(PlainBurst, random, ParamsFor(2, 0));  // 14 rings
  const std::vector<const Spark*> made = Made();
  ASSERT_EQ(made.size(), 244u);
  const Spark& first = *made[0];
  EXPECT_EQ(first.vel.z, 0.0f);
  EXPECT_GT(first.vel.x, 0.0f);
  // atan2f(x, y) is the angle from the vertical, and the first spark sits one ring step away from
  // it: pi / 14, about 12.9 degrees.
  EXPECT_NEAR(atan2f(first.vel.x, first.vel.y), 3.14159f / 14.0f, 1e-5f);
  // Every ring sits at one height of direction: the pole axis is vertical.
  size_t k = 0;
  for (int32_t i = 0; i <= 14; ++i) {
    const int32_t count = SparksOnRing(14, i);
    // made[k - j] is the first spark of the ring, because k and j advance together. The equality
    // is exact since an unturned ring shares one height.
    for (int32_t j = 0; j < count; ++j, ++k) ASSERT_EQ(made[k]->vel.y, made[k - j]->vel.y) << i << " " << j;
  }
}

// Turning by beta moves the pole axis to (-sin beta, cos beta, 0). The dot product of a spark's
// direction with that axis must then be the cosine of its ring's angle, i * pi / 16, which is 1 at
// one pole, 0 on ring 8 and -1 at the other. Alpha does not enter, as it leaves the poles where
// they are.
TEST_F(BurstFixture, PolesLieAlongTheTiltOfBeta) {
  shell.vel = {0, 0, 0};
  RandomSource random{2024};
  const std::vector<int32_t> d = Draws(random, kSpeedDraw + 1);
  const float beta = static_cast<float>(d[1]) * 1.9175329e-04f;
  const float speed = static_cast<float>(d[kSpeedDraw]) * (400.0f / 32767.0f) + 200.0f;
  Burst(PlainBurst, random, ParamsFor(3, 0));  // 16 rings
  const std::vector<const Spark*> made = Made();
  ASSERT_EQ(made.size(), 318u);
  size_t k = 0;
  for (int32_t i = 0; i <= 16; ++i) {
    const float expected = cosf(3.14159f / 16.0f * static_cast<float>(i));
    for (int32_t j = 0; j < SparksOnRing(16, i); ++j, ++k) {
      const float along = (-sinf(beta) * made[k]->vel.x + cosf(beta) * made[k]->vel.y) / speed;
      ASSERT_NEAR(along, expected, 2e-6f) << i << " " << j;
      ASSERT_NEAR(RelativeSpeed(*made[k]), speed, 1e-3f);
    }
  }
}

TEST_F(BurstFixture, NoBurstUsesFiveDrawsAndMakesNothing) {
  RandomSource random{99};
  Burst(NoBurst, random, ParamsFor(2, 1));
  // Equal generator states prove the exact number of draws: alpha to the multicolour flag, without
  // a speed. No flash appears although it is switched on.
  EXPECT_EQ(random.state, test::Advanced(RandomSource{99}, 5).state);
  EXPECT_TRUE(KindCounts().empty());
}

// With room for 99 sparks the pool runs out inside the first sphere, and the second must not
// start. If it did in TwoColourBurst, its colour would cost two more draws and the final state
// would differ. The failed search itself costs no draw.
TEST_F(BurstFixture, APoolThatRunsOutEndsTheWholeBurst) {
  // Slots 1..100 free, every other slot taken: the flash and 99 sparks fit.
  struct Case {
    int32_t pattern;
    int draws;  // 6 for the burst, one per spark, two for a sphere colour
  };
  const Case cases[] = {{PlainBurst, 6 + 99}, {DoubleBurst, 6 + 99}, {TwoColourBurst, 6 + 2 + 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern);
    // Ember is a filler that the checks on FlashNew and Plain do not count. Slot 0 is taken too,
    // so a search that wraps round finds nothing.
    for (int32_t i = 0; i < SparkPoolSize; ++i) pool->sparks[i].kind = (i >= 1 && i <= 100) ? SparkKind::Free : SparkKind::Ember;
    pool->sparkCursor = 0;
    // Flag 0 keeps the sparks to one draw apiece, their life. Multicolour sparks would take three
    // and upset the totals.
    const RandomSource start = SourceWithDraw(kFlagDraw, 0);
    RandomSource random = start;
    Burst(c.pattern, random, ParamsFor(2, 1));
    EXPECT_EQ(pool->sparks[1].kind, SparkKind::FlashNew);
    EXPECT_EQ(KindCounts()[SparkKind::Plain], 99);
    EXPECT_EQ(random.state, test::Advanced(start, c.draws).state);
    // One failed search only: the cursor is one past the last slot found.
    EXPECT_EQ(pool->sparkCursor, 101);
  }
}

}  // namespace
}  // namespace lv
