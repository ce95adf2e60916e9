/*
 * Places sparks by hand in a pool, runs UpdateSparks one tick at a time, then checks the slots,
 * the ring cursor and the state of the random source. A search for a free slot starts one after
 * sparkCursor, so a parent in slot 4095 puts its flash in slot 0 and its fragments in the slots
 * after it, which the ascending pass has already gone by. Draw counts are checked too: tests read
 * coming values with Draws or compare the source with an Advanced copy, so an extra draw in the
 * update breaks them. The fixture is built anew for each test, while loops over cases reset the
 * pool themselves.
 */
#include "sparks/spark_motion.h"

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include "shells/draw_control.h"

namespace lv {
namespace {

using test::Advanced;
using test::Draws;
using test::SourceWithDraw;

EngineParams ParamsFor(int32_t quality, int32_t flash) {
  SettingsRecord settings;
  settings.Quality = quality;
  settings.Flash = flash;
  return ComputeEngineParams(settings);
}

// The position and velocity have distinct nonzero components, so a test can tell a value inherited
// from the parent from one that was set to zero or taken from the wrong axis.
Spark MakeSpark(SparkKind kind, int32_t life, int32_t brightness) {
  Spark s;
  s.kind = kind;
  s.size = 256;
  s.red = 200;
  s.green = 100;
  s.blue = 50;
  s.pos = {10.0f, 5000.0f, -20.0f};
  s.vel = {3.0f, -4.0f, 5.0f};
  s.life = life;
  s.brightness = brightness;
  return s;
}

float Length(float x, float y, float z) { return sqrtf(x * x + y * y + z * z); }

// Quality 2 with flashes on is the default for these tests; a test that needs other settings
// passes its own ParamsFor result to UpdateSparks. The fixed seed makes the draws repeatable.
struct MotionFixture : testing::Test {
  std::unique_ptr<SparkPool> pool = std::make_unique<SparkPool>();
  EngineParams params = ParamsFor(2, 1);
  RandomSource random{555};

  // Ticks until the slot is freed, at most limit.
  int TicksUntilFree(int32_t slot, int limit) {
    // The count starts at 1 because the slot is looked at after the update, so a spark freed by
    // the first update reports 1. Running out of ticks gives -1, which no expected count equals.
    for (int tick = 1; tick <= limit; ++tick) {
      UpdateSparks(*pool, random, params);
      if (pool->sparks[slot].kind == SparkKind::Free) return tick;
    }
    return -1;
  }

  int Count(SparkKind kind) const {
    int n = 0;
    for (const Spark& s : pool->sparks) n += s.kind == kind;
    return n;
  }

  // Every slot taken by a long-lived plain spark except the given ones.
  void FillExcept(std::initializer_list<int32_t> freeSlots) {
    // A life of 100000 keeps the fillers from expiring and opening a slot during a test. This
    // overwrites the whole pool, so the spark under test has to be placed after the call.
    for (Spark& s : pool->sparks) s = MakeSpark(SparkKind::Plain, 100000, 0);
    for (int32_t slot : freeSlots) pool->sparks[slot].kind = SparkKind::Free;
  }
};

TEST_F(MotionFixture, LivesOfTheKinds) {
  struct Case {
    const char* what;
    SparkKind kind;
    int32_t life;
    int ticks;
  };
  // Most kinds last exactly as many ticks as their life. A sphere goes once its life falls below
  // 10: from 60, the 51st decrement leaves 9. The burst also has to set the life to 0, since the
  // loop below expects 0 for it as well.
  const Case cases[] = {
      {"plain", SparkKind::Plain, 7, 7},       {"flash, life 3", SparkKind::FlashNew, 3, 3}, {"sphere bursts in its 51st tick", SparkKind::Sphere, 60, 51},
      {"comet", SparkKind::Comet, 150, 150},   {"kick", SparkKind::Kick, 100, 100},          {"triple", SparkKind::Triple, 4, 4},
      {"pair", SparkKind::Pair, 2, 2},         {"ember", SparkKind::Ember, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSparks(*pool);
    pool->sparks[4000] = MakeSpark(c.kind, c.life, 16 * c.life);
    EXPECT_EQ(TicksUntilFree(4000, 500), c.ticks);
    EXPECT_EQ(pool->sparks[4000].life, 0);
  }
}

TEST_F(MotionFixture, BrightnessOfSixteenTimesLifeEndsAtZero) {
  // Brightness drops by 16 a tick, so 16 * 12 = 192 reaches 0 in the same tick in which a life of
  // 12 runs out.
  pool->sparks[3] = MakeSpark(SparkKind::Plain, 12, 16 * 12);
  EXPECT_EQ(TicksUntilFree(3, 50), 12);
  EXPECT_EQ(pool->sparks[3].brightness, 0);
}

TEST_F(MotionFixture, FlashFadesSinksAndEndsInItsThirdTick) {
  SpawnFlash(*pool, params, 0.0f, 1000.0f, 0.0f, 30.0f, 255, 255, 255);
  // The cursor of a new pool is 0 and the search begins one slot further on, so the flash lands in
  // slot 1.
  Spark& flash = pool->sparks[1];
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(flash.kind, SparkKind::FlashFading);
  EXPECT_EQ(flash.brightness, 240);
  // A flash is created at rest, so its first velocity is gravity alone after drag: (0 - 0.5) *
  // 0.95 = -0.475. The position then moves by that new velocity, not by the old one.
  EXPECT_EQ(flash.vel.y, -0.5f * 0.95f);
  EXPECT_EQ(flash.pos.y, 1000.0f + -0.5f * 0.95f);
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(flash.kind, SparkKind::FlashFading);
  EXPECT_EQ(flash.brightness, 224);
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(flash.kind, SparkKind::Free);
}

TEST_F(MotionFixture, MotionPerKind) {
  // Gravity first, then the drag; then the move with the new velocity.
  const std::pair<SparkKind, std::pair<float, float>> cases[] = {
      {SparkKind::Comet, {0.98f, 1.0f}}, {SparkKind::Plain, {0.95f, 0.5f}}, {SparkKind::Ember, {0.95f, 0.5f}}, {SparkKind::Kick, {0.95f, 0.5f}}};
  for (const auto& [kind, motion] : cases) {
    const auto [drag, gravity] = motion;
    ResetSparks(*pool);
    Spark& s = pool->sparks[9];
    // A life of 1000 becomes 999, which is no multiple of 40 and outside the kick's thrust window,
    // so neither an ember nor thrust disturbs the result. For the comet the vertical speed goes
    // from -4 to (-4 - 1) * 0.98 = -4.9, for the others to (-4 - 0.5) * 0.95 = -4.275.
    s = MakeSpark(kind, 1000, 0);
    const Spark before = s;
    UpdateSparks(*pool, random, params);
    EXPECT_EQ(s.vel.x, before.vel.x * drag) << kind;
    EXPECT_EQ(s.vel.y, (before.vel.y - gravity) * drag) << kind;
    EXPECT_EQ(s.vel.z, before.vel.z * drag) << kind;
    EXPECT_EQ(s.pos.y, before.pos.y + s.vel.y) << kind;
    EXPECT_EQ(s.brightness, -16) << kind;
  }
}

TEST_F(MotionFixture, EmberBrightnessGoesBelowZeroWhileItLives) {
  pool->sparks[5] = MakeSpark(SparkKind::Ember, 100, 50);
  for (int i = 0; i < 4; ++i) UpdateSparks(*pool, random, params);
  // Four ticks take 64 from 50. The value is neither clamped at 0 nor used to end the spark; life
  // alone decides that, and 96 of it is left.
  EXPECT_EQ(pool->sparks[5].brightness, -14);
  EXPECT_EQ(pool->sparks[5].kind, SparkKind::Ember);
}

TEST_F(MotionFixture, CometDropsFourEmbersTheLastAsItEnds) {
  const int32_t comet = 1000;
  pool->sparks[comet] = MakeSpark(SparkKind::Comet, 150, 2400);
  pool->sparkCursor = comet;
  std::vector<int> emberTicks;
  for (int tick = 1; tick <= 150; ++tick) {
    // A moved cursor is the sign of a drop, because a comet searches for a slot only when it is
    // due to leave an ember. Counting embers instead would miscount, as an early one can expire
    // before the comet does.
    const int32_t cursor = pool->sparkCursor;
    UpdateSparks(*pool, random, params);
    if (pool->sparkCursor != cursor) emberTicks.push_back(tick);
  }
  // life after the decrement: 120, 80, 40 and 0.
  EXPECT_EQ(emberTicks, (std::vector<int>{30, 70, 110, 150}));
  EXPECT_EQ(pool->sparks[comet].kind, SparkKind::Free);
  EXPECT_EQ(pool->sparkCursor, comet + 4);
}

TEST_F(MotionFixture, EmberCopiesTheCometAndMovesInTheSamePassWhenAfterIt) {
  Spark& comet = pool->sparks[10];
  // A life of 41 becomes 40 in the first update, which is a multiple of 40 and so makes the comet
  // drop an ember at once.
  comet = MakeSpark(SparkKind::Comet, 41, 999);
  comet.thrust[0] = 11;
  comet.thrust[1] = -12;
  comet.thrust[2] = 13;
  pool->sparkCursor = 10;
  // Draws leaves the source where it was, so d[0] is the value the update itself will use for the
  // ember's life.
  const std::vector<int32_t> d = Draws(random, 1);
  UpdateSparks(*pool, random, params);
  const Spark& ember = pool->sparks[11];
  ASSERT_EQ(ember.kind, SparkKind::Ember);
  // The draw gives a life from 20 to 100. Slot 11 comes after the comet in the pass, so the new
  // ember is updated straight away and has already lost one tick of life and 16 of its initial
  // brightness of 50.
  EXPECT_EQ(ember.life, d[0] * 80 / 32767 + 20 - 1);
  EXPECT_EQ(ember.brightness, 50 - 16);
  EXPECT_EQ(ember.size, 256);
  EXPECT_EQ(ember.vel.x, 0.0f);
  EXPECT_EQ(ember.vel.y, -0.475f);
  EXPECT_EQ(ember.vel.z, 0.0f);
  EXPECT_EQ(ember.pos.x, comet.pos.x);
  EXPECT_EQ(ember.pos.y, comet.pos.y + -0.475f);
  EXPECT_EQ(ember.red, 200);
  EXPECT_EQ(ember.green, 100);
  EXPECT_EQ(ember.blue, 50);
  EXPECT_EQ(ember.thrust[0], 11);
  EXPECT_EQ(ember.thrust[1], -12);
  EXPECT_EQ(ember.thrust[2], 13);
}

TEST_F(MotionFixture, EmberBeforeItsCometWaitsForTheNextTick) {
  pool->sparks[4095] = MakeSpark(SparkKind::Comet, 41, 999);
  // The search wraps from 4095 to slot 0, which this pass has already visited, so the ember still
  // has its initial brightness and no velocity.
  pool->sparkCursor = 4095;
  UpdateSparks(*pool, random, params);
  const Spark& ember = pool->sparks[0];
  ASSERT_EQ(ember.kind, SparkKind::Ember);
  EXPECT_EQ(ember.brightness, 50);
  EXPECT_EQ(ember.vel.y, 0.0f);
  EXPECT_EQ(ember.pos.y, pool->sparks[4095].pos.y);
}

TEST_F(MotionFixture, EmberIntoAFullPoolIsSkipped) {
  FillExcept({});
  pool->sparks[7] = MakeSpark(SparkKind::Comet, 41, 999);
  const RandomSource start = random;
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(pool->sparks[7].kind, SparkKind::Comet);
  EXPECT_EQ(pool->sparks[7].life, 40);
  EXPECT_EQ(Count(SparkKind::Ember), 0);
  // The slot is searched for before the life is drawn, so a failed search must leave the random
  // sequence untouched.
  EXPECT_EQ(random.state, start.state);
}

TEST_F(MotionFixture, KickGetsItsThrustInNineteenTicks) {
  Spark& kick = pool->sparks[2];
  kick = MakeSpark(SparkKind::Kick, 100, 0);
  kick.vel = {0, 0, 0};
  kick.thrust[0] = 30;
  kick.thrust[1] = 0;
  kick.thrust[2] = -20;
  std::vector<int32_t> kickedLives;
  while (kick.kind == SparkKind::Kick) {
    // The expected velocity is worked out before the update with drag alone; any difference
    // afterwards means thrust was added in that tick. A tenth of the thrust goes on after the
    // drag, here +3 on x and -2 on z.
    const float dragged = kick.vel.x * 0.95f;
    const float draggedZ = kick.vel.z * 0.95f;
    UpdateSparks(*pool, random, params);
    if (kick.vel.x != dragged) {
      EXPECT_EQ(kick.vel.x, dragged + 30.0f * 0.1f);
      EXPECT_EQ(kick.vel.z, draggedZ + -20.0f * 0.1f);
      kickedLives.push_back(kick.life);
    }
  }
  // Thrust acts while the decremented life is strictly between 40 and 60, which is 59 down to 41,
  // or 19 ticks.
  ASSERT_EQ(kickedLives.size(), 19u);
  EXPECT_EQ(kickedLives.front(), 59);
  EXPECT_EQ(kickedLives.back(), 41);
}

TEST_F(MotionFixture, TripleFlashAndFragments) {
  struct Case {
    int32_t r;
    int16_t flashSize;
  };
  // SpawnFlash cuts the scale to a whole number before multiplying by 512, so the size doubles
  // only at the largest draw, 32767, and one less still gives 512.
  const Case cases[] = {{32767, 1024}, {32766, 512}, {0, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    ResetSparks(*pool);
    // In the last slot, so its fragments land in front of it and keep their
    // first velocity until the next tick.
    pool->sparks[4095] = MakeSpark(SparkKind::Triple, 1, 16);
    pool->sparkCursor = 4095;
    random = SourceWithDraw(0, c.r);
    // The same first draw sets both the flash size and the fragments' speed, which runs from 10 at
    // a draw of 0 to 20 at 32767.
    const float speed = 10.0f + static_cast<float>(c.r) * 3.0518509e-04f;
    UpdateSparks(*pool, random, params);
    const Spark& parent = pool->sparks[4095];
    EXPECT_EQ(parent.kind, SparkKind::Free);
    EXPECT_EQ(pool->sparks[0].kind, SparkKind::FlashNew);
    EXPECT_EQ(pool->sparks[0].size, c.flashSize);
    EXPECT_EQ(pool->sparks[0].pos.y, parent.pos.y);
    for (int32_t slot = 1; slot <= 3; ++slot) {
      const Spark& f = pool->sparks[slot];
      ASSERT_EQ(f.kind, SparkKind::Plain);
      EXPECT_EQ(f.size, 192);
      EXPECT_GE(f.brightness, 256);
      EXPECT_LE(f.brightness, 384);
      EXPECT_GE(f.life, 10);
      EXPECT_LE(f.life, 20);
      EXPECT_EQ(f.red, 200);
      EXPECT_EQ(f.pos.x, parent.pos.x);
      // Fragments inherit the parent's velocity, so it is subtracted to leave the random part,
      // whose length is the drawn speed. The parent's freed slot still holds that velocity.
      EXPECT_NEAR(Length(f.vel.x - parent.vel.x, f.vel.y - parent.vel.y, f.vel.z - parent.vel.z), speed, 1e-4f);
    }
    EXPECT_EQ(pool->sparks[4].kind, SparkKind::Free);
    // One draw is shared by the burst and four are taken for each of the three fragments, 13 in
    // all.
    EXPECT_EQ(random.state, Advanced(SourceWithDraw(0, c.r), 1 + 3 * 4).state);
  }
}

TEST_F(MotionFixture, PairFragmentsAreOppositeAboutRest) {
  pool->sparks[4095] = MakeSpark(SparkKind::Pair, 1, 16);
  pool->sparkCursor = 4095;
  UpdateSparks(*pool, random, params);
  const Spark& flash = pool->sparks[0];
  const Spark& a = pool->sparks[1];
  const Spark& b = pool->sparks[2];
  EXPECT_EQ(flash.kind, SparkKind::FlashNew);
  EXPECT_GE(flash.size, 2560);
  EXPECT_LE(flash.size, 5120);
  ASSERT_EQ(a.kind, SparkKind::Plain);
  ASSERT_EQ(b.kind, SparkKind::Plain);
  EXPECT_EQ(a.size, 256);
  EXPECT_GE(a.life, 30);
  EXPECT_LE(a.life, 60);
  EXPECT_EQ(a.brightness, 16 * a.life);
  EXPECT_EQ(b.life, a.life);
  EXPECT_EQ(b.brightness, a.brightness);
  EXPECT_EQ(b.size, a.size);
  EXPECT_EQ(b.red, a.red);
  EXPECT_EQ(b.green, a.green);
  EXPECT_EQ(b.blue, a.blue);
  EXPECT_EQ(b.pos.x, a.pos.x);
  EXPECT_EQ(b.pos.y, a.pos.y);
  EXPECT_EQ(b.pos.z, a.pos.z);
  // The velocities cancel exactly although the parent was moving, so unlike a triple's fragments
  // these do not inherit its velocity.
  EXPECT_EQ(b.vel.x, -a.vel.x);
  EXPECT_EQ(b.vel.y, -a.vel.y);
  EXPECT_EQ(b.vel.z, -a.vel.z);
  EXPECT_EQ(pool->sparks[3].kind, SparkKind::Free);
}

TEST_F(MotionFixture, PairWithRoomForOneFragmentOnly) {
  // The flash is created first and takes slot 0, the first fragment gets slot 1, and the search
  // for its opposite fails without undoing either.
  FillExcept({0, 1});
  pool->sparks[4095] = MakeSpark(SparkKind::Pair, 1, 16);
  pool->sparkCursor = 4095;
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(pool->sparks[0].kind, SparkKind::FlashNew);
  EXPECT_EQ(pool->sparks[1].kind, SparkKind::Plain);
  EXPECT_EQ(pool->sparks[1].size, 256);
  EXPECT_EQ(pool->sparks[4095].kind, SparkKind::Free);
}

TEST_F(MotionFixture, SphereFragmentsPerQuality) {
  const std::pair<int32_t, int> cases[] = {{0, 18}, {1, 18}, {2, 28}, {3, 43}, {4, 58}, {5, 177}};
  for (const auto& [quality, fragments] : cases) {
    SCOPED_TRACE(testing::Message() << "Quality " << quality);
    const EngineParams p = ParamsFor(quality, 1);
    ResetSparks(*pool);
    pool->sparks[4095] = MakeSpark(SparkKind::Sphere, 10, 160);
    pool->sparkCursor = 4095;
    const RandomSource start = random;
    const std::vector<int32_t> d = Draws(random, 3);
    UpdateSparks(*pool, random, p);
    EXPECT_EQ(pool->sparks[4095].kind, SparkKind::Free);
    EXPECT_EQ(Count(SparkKind::FlashNew), 1);
    EXPECT_EQ(Count(SparkKind::Plain), fragments);
    // The burst takes three draws, the third of which sets the speed between 100 and 200, and then
    // two per fragment. At quality 2 that makes 3 + 2 * 28 = 59.
    EXPECT_EQ(random.state, Advanced(start, 3 + 2 * fragments).state);
    const float speed = 100.0f + static_cast<float>(d[2]) * 3.0518509e-03f;
    const Spark& parent = pool->sparks[4095];
    for (int32_t slot = 1; slot <= fragments; ++slot) {
      const Spark& f = pool->sparks[slot];
      ASSERT_EQ(f.size, 256);
      ASSERT_GE(f.brightness, 1024);
      ASSERT_LE(f.brightness, 1152);
      ASSERT_GE(f.life, 50);
      ASSERT_LE(f.life, 60);
      ASSERT_NEAR(Length(f.vel.x - parent.vel.x, f.vel.y - parent.vel.y, f.vel.z - parent.vel.z), speed, 2e-3f);
    }
  }
}

TEST_F(MotionFixture, SphereIntoANearlyFullPoolGoesOnWithTheNextRings) {
  // Quality 3: rings of 0, 5, 10, 12, 10, 6, 0. Eight free slots take the
  // flash and seven fragments; ring 2 stops after two, and rings 3, 4 and 5
  // each try once more.
  FillExcept({0, 1, 2, 3, 4, 5, 6, 7});
  pool->sparks[4095] = MakeSpark(SparkKind::Sphere, 10, 160);
  pool->sparkCursor = 4095;
  const RandomSource start = random;
  UpdateSparks(*pool, random, ParamsFor(3, 1));
  EXPECT_EQ(pool->sparks[0].kind, SparkKind::FlashNew);
  for (int32_t slot = 1; slot <= 7; ++slot) {
    EXPECT_EQ(pool->sparks[slot].kind, SparkKind::Plain);
    // The life tells fragments from the fillers, which are plain sparks too but have about 100000
    // ticks left.
    EXPECT_LE(pool->sparks[slot].life, 60);
  }
  EXPECT_EQ(pool->sparks[4095].kind, SparkKind::Free);
  // A failed search still moves the cursor by one. Slot 7 takes the last fragment, then ring 2's
  // third try and one try each from rings 3, 4 and 5 bring it to 11.
  EXPECT_EQ(pool->sparkCursor, 7 + 4);
  EXPECT_EQ(random.state, Advanced(start, 3 + 2 * 7).state);
}

TEST_F(MotionFixture, SphereInAFullPoolStillEnds) {
  FillExcept({});
  pool->sparks[10] = MakeSpark(SparkKind::Sphere, 10, 160);
  UpdateSparks(*pool, random, params);
  EXPECT_EQ(pool->sparks[10].kind, SparkKind::Free);
  // The sphere keeps its slot until the burst is over; were it freed earlier, the flash would find
  // that slot and the counts here would differ.
  EXPECT_EQ(Count(SparkKind::Plain), SparkPoolSize - 1);
  EXPECT_EQ(Count(SparkKind::FlashNew), 0);
}

TEST_F(MotionFixture, FlashOffStillMakesTheFragments) {
  pool->sparks[4095] = MakeSpark(SparkKind::Triple, 1, 16);
  pool->sparkCursor = 4095;
  UpdateSparks(*pool, random, ParamsFor(2, 0));
  // The flash's search took slot 0 and left it free.
  EXPECT_EQ(pool->sparks[0].kind, SparkKind::Free);
  EXPECT_EQ(Count(SparkKind::Plain), 3);
  EXPECT_EQ(pool->sparks[1].kind, SparkKind::Plain);
}

}  // namespace
}  // namespace lv
