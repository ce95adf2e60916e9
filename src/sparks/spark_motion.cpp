/*
 * Moves the live sparks by one tick, ages them and replaces expired ones with whatever their kind
 * calls for. UpdateSparks walks the pool in slot order; comets drop embers on the way, kick sparks
 * get a late push, and Triple, Sphere and Pair sparks end in a secondary burst. New sparks go into
 * free slots of the same pool during the walk, so one placed in a later slot moves in this same
 * tick, while one in an earlier slot waits for the next. Fragments are Plain, which keeps bursts
 * from setting off further bursts.
 */
#include "sparks/spark_motion.h"

#include <math.h>

#include "math/ring_sphere_geometry.h"

namespace lv {

namespace {

// 2 pi / 32767 as a float: turns a draw into an angle.
constexpr float kAngleFactor = 1.9175329e-04f;

// What a secondary burst or an ember takes from its parent, as this tick's
// motion left it.
struct Parent {
  Vec3 pos;
  Vec3 vel;
  uint8_t red, green, blue;
};

// Copies the values, so a burst works from a fixed state of the parent while it writes to the
// pool.
Parent ParentOf(const Spark& spark) { return {spark.pos, spark.vel, spark.red, spark.green, spark.blue}; }

// Velocity, size, life, brightness and kind are left to the caller, as the slot may still hold
// those of an earlier spark.
void TakeLook(Spark& fragment, const Parent& parent) {
  fragment.red = parent.red;
  fragment.green = parent.green;
  fragment.blue = parent.blue;
  fragment.pos = parent.pos;
}

// A random direction of the two drawn angles, times speed, on the parent's velocity.
void AimFragment(Spark& fragment, RandomSource& random, float speed, const Vec3& parentVel) {
  // a2 is the angle from the vertical axis and a1 the turn around it, which makes a vector of
  // length 1 before speed is applied.
  const float a1 = static_cast<float>(DrawRandom(random)) * kAngleFactor;
  const float a2 = static_cast<float>(DrawRandom(random)) * kAngleFactor;
  const float sinA2 = sinf(a2);
  fragment.vel.x = cosf(a1) * sinA2 * speed + parentVel.x;
  fragment.vel.y = cosf(a2) * speed + parentVel.y;
  fragment.vel.z = sinf(a1) * sinA2 * speed + parentVel.z;
}

void DropEmber(SparkPool& pool, RandomSource& random, const Spark& comet) {
  const int32_t slot = FindFreeSpark(pool);
  if (slot < 0) return;  // tried again 40 ticks later
  Spark& ember = pool.sparks[slot];
  // Copies the whole comet first, so the ember keeps its position and colour; the lines below
  // replace the rest of what matters.
  ember = comet;
  // Gives 20 to 100 ticks: a draw of 16384 makes 40 + 20 = 60.
  ember.life = DrawRandom(random) * 80 / 32767 + 20;
  // At 16 per tick this runs 34, 18, 2, -14, so it is below 0 on the fourth tick while the ember
  // lives on.
  ember.brightness = 50;
  ember.vel = {0.0f, 0.0f, 0.0f};
  ember.size = 256;
  ember.kind = SparkKind::Ember;
}

void BurstTriple(SparkPool& pool, RandomSource& random, const EngineParams& params, const Parent& parent) {
  // The factor is 10 / 32767, for a speed of 10 to 20. The three fragments share it and differ in
  // direction, brightness and life.
  const float speed = 10.0f + static_cast<float>(DrawRandom(random)) * 3.0518509e-04f;
  SpawnFlash(pool, params, parent.pos.x, parent.pos.y, parent.pos.z, speed * 0.1f, parent.red, parent.green,
             parent.blue);
  for (int32_t n = 0; n < 3; ++n) {
    const int32_t slot = FindFreeSpark(pool);
    // Nothing frees a slot during this loop, so the remaining fragments could not be placed
    // either.
    if (slot < 0) return;
    Spark& fragment = pool.sparks[slot];
    fragment.size = 192;
    // Brightness does not follow life here: draws of 16384 give 320 and a life of 15, so the
    // fragment still has 80 left when it expires.
    fragment.brightness = DrawRandom(random) * 128 / 32767 + 256;
    fragment.life = DrawRandom(random) * 10 / 32767 + 10;
    TakeLook(fragment, parent);
    AimFragment(fragment, random, speed, parent.vel);
    fragment.kind = SparkKind::Plain;
  }
}

void BurstPair(SparkPool& pool, RandomSource& random, const EngineParams& params, const Parent& parent) {
  // The factor is 50 / 32767, for a speed of 50 to 100.
  const float speed = 50.0f + static_cast<float>(DrawRandom(random)) * 1.5259255e-03f;
  SpawnFlash(pool, params, parent.pos.x, parent.pos.y, parent.pos.z, speed * 0.1f, parent.red, parent.green,
             parent.blue);
  const int32_t first = FindFreeSpark(pool);
  if (first < 0) return;
  Spark& a = pool.sparks[first];
  a.size = 256;
  a.life = DrawRandom(random) * 30 / 32767 + 30;
  a.brightness = a.life * 16;
  TakeLook(a, parent);
  AimFragment(a, random, speed, parent.vel);
  // Must be set before the next search: the kind is what marks a slot as in use, and the search
  // could otherwise return this one again.
  a.kind = SparkKind::Plain;

  const int32_t second = FindFreeSpark(pool);
  if (second < 0) return;  // the first flies alone
  Spark& b = pool.sparks[second];
  // Needs the first fragment complete. The copy shares its life, brightness and look, so the two
  // fade and expire together, and no further draws are made.
  b = a;
  // Opposite about rest, the parent's velocity included.
  b.vel.x = -b.vel.x;
  b.vel.y = -b.vel.y;
  b.vel.z = -b.vel.z;
}

void BurstSphere(SparkPool& pool, RandomSource& random, const EngineParams& params, const Parent& parent) {
  // The two orientation angles are drawn before the speed, the same order as in BurstShell.
  const float a1 = static_cast<float>(DrawRandom(random)) * kAngleFactor;
  const float a2 = static_cast<float>(DrawRandom(random)) * kAngleFactor;
  BurstOrientation orientation;
  orientation.cosAlpha = cosf(a1);
  orientation.cosBeta = cosf(a2);
  orientation.sinAlpha = sinf(a1);
  orientation.sinBeta = sinf(a2);
  // The factor is 100 / 32767, for a speed of 100 to 200.
  const float speed = 100.0f + static_cast<float>(DrawRandom(random)) * 3.0518509e-03f;
  SpawnFlash(pool, params, parent.pos.x, parent.pos.y, parent.pos.z, speed * 0.1f, parent.red, parent.green,
             parent.blue);

  // A fixed ring base of 6 is used here, scaled by the quality setting just as shell bursts are.
  // With no rings the flash has still been spawned.
  const int32_t rings = RingCount(params.QualityScale, 6.0f);
  if (rings <= 0) return;
  const float ringStep = 3.14159f / static_cast<float>(rings);
  for (int32_t i = 0; i <= rings; ++i) {
    const int32_t count = SparksOnRing(rings, i);
    if (count <= 0) continue;
    const int32_t half = count / 2;
    const float theta = ringStep * static_cast<float>(i);
    const float sinTheta = sinf(theta);
    const float cosTheta = cosf(theta);
    const float sparkStep = 3.14159f / static_cast<float>(half);
    for (int32_t j = 0; j < count; ++j) {
      const int32_t slot = FindFreeSpark(pool);
      if (slot < 0) break;  // the rest of this ring is lost; the next ring tries again
      Spark& fragment = pool.sparks[slot];
      fragment.size = 256;
      // Draws of 16384 give a brightness of 1088 and a life of 55, so 208 is left when the
      // fragment expires.
      fragment.brightness = DrawRandom(random) * 128 / 32767 + 1024;
      fragment.life = DrawRandom(random) * 10 / 32767 + 50;
      TakeLook(fragment, parent);
      // The burst's ring sphere with this sphere's own angles.
      const Vec3 d = RingDirection(orientation, sinTheta, cosTheta, sparkStep * static_cast<float>(j));
      fragment.vel.x = speed * d.x + parent.vel.x;
      fragment.vel.y = speed * d.y + parent.vel.y;
      fragment.vel.z = speed * d.z + parent.vel.z;
      fragment.kind = SparkKind::Plain;
    }
  }
}

}  // namespace

void UpdateSparks(SparkPool& pool, RandomSource& random, const EngineParams& params) {
  for (int32_t slot = 0; slot < SparkPoolSize; ++slot) {
    Spark& spark = pool.sparks[slot];
    if (spark.kind < 0) continue;

    // Gravity comes off before the drag; comets fall with less drag and more gravity.
    const bool comet = spark.kind == SparkKind::Comet;
    const float drag = comet ? 0.98f : 0.95f;
    const float gravity = comet ? 1.0f : 0.5f;
    // From a vertical speed of 100, a comet goes to (100 - 1) * 0.98 = 97.02 and another spark to
    // (100 - 0.5) * 0.95 = 94.525.
    spark.vel.x = spark.vel.x * drag;
    spark.vel.y = (spark.vel.y - gravity) * drag;
    spark.vel.z = spark.vel.z * drag;
    spark.pos.x += spark.vel.x;
    spark.pos.y += spark.vel.y;
    spark.pos.z += spark.vel.z;

    // No lower limit on brightness: it may go below 0 while the spark lives.
    // (Both counters step with wrap-around, so even a hand-made extreme record
    // cannot overflow.)
    spark.brightness = static_cast<int32_t>(static_cast<uint32_t>(spark.brightness) - 16u);
    // A flash is FlashNew until its first update and FlashFading from then on.
    if (spark.kind == SparkKind::FlashNew) spark.kind = SparkKind::FlashFading;
    spark.life = static_cast<int32_t>(static_cast<uint32_t>(spark.life) - 1u);

    // Tests the life after this tick's step. A comet starting at 150 drops embers at 120, 80, 40
    // and 0, the last one as it expires.
    if (comet && spark.life % 40 == 0) DropEmber(pool, random, spark);
    // Covers the 19 ticks with life 59 down to 41. The position has already moved, so each push
    // shows from the next tick on.
    if (spark.kind == SparkKind::Kick && spark.life > 40 && spark.life < 60) {
      spark.vel.x += static_cast<float>(spark.thrust[0]) * 0.1f;
      spark.vel.y += static_cast<float>(spark.thrust[1]) * 0.1f;
      spark.vel.z += static_cast<float>(spark.thrust[2]) * 0.1f;
    }
    // Ends the spark at life 9 instead of 0, so it bursts while still glowing: starting from life
    // 50 and brightness 800, it has 144 left.
    if (spark.kind == SparkKind::Sphere && spark.life < 10) spark.life = 0;

    if (spark.life > 0) continue;
    spark.life = 0;
    const Parent parent = ParentOf(spark);
    switch (spark.kind) {
      case SparkKind::Triple:
        BurstTriple(pool, random, params, parent);
        break;
      case SparkKind::Sphere:
        BurstSphere(pool, random, params, parent);
        break;
      case SparkKind::Pair:
        BurstPair(pool, random, params, parent);
        break;
      default:
        break;
    }
    // Freed after the burst, so no fragment can land in the parent's own slot and then be wiped
    // out here.
    spark.kind = SparkKind::Free;
  }
}

}  // namespace lv
