/*
 * Turns a shell whose fuse has run out into a flash and one or two spheres of sparks. BurstShell
 * draws an orientation, a colour and a multicolour flag, takes the pattern's row from kPatterns,
 * draws a speed and hands the result to EmitRingSphere. The spark kind passed along decides what
 * UpdateSparks does with the sparks later. All draws come from one sequence, so adding or
 * reordering one changes what the later ones produce.
 */
#include "shells/burst_patterns.h"

#include <math.h>

#include "shells/ring_sphere.h"

namespace lv {

namespace {

struct PatternTraits {
  SparkKind kind;
  float speedBase;
  float speedFactor;  // span / 32767 as a float
  float ringBase;
  int16_t size;
  // A spark's life is lifeBase + draw * lifeSpan / 32767 in integers: for PlainBurst a draw of
  // 16384 gives 100 + 10 = 110 ticks.
  int32_t lifeBase;
  int32_t lifeSpan;
};

// Indexed by BurstPattern 0..7.
constexpr PatternTraits kPatterns[8] = {
    {SparkKind::Plain, 200.0f, 400.0f / 32767.0f, 16.0f, 256, 100, 20},   // PlainBurst
    {SparkKind::Triple, 200.0f, 400.0f / 32767.0f, 16.0f, 256, 80, 20},   // TripleBurst
    {SparkKind::Sphere, 200.0f, 200.0f / 32767.0f, 5.0f, 1024, 50, 20},   // SphereBurst
    {SparkKind::Plain, 100.0f, 400.0f / 32767.0f, 16.0f, 256, 100, 20},   // DoubleBurst
    {SparkKind::Plain, 100.0f, 400.0f / 32767.0f, 16.0f, 256, 100, 20},   // TwoColourBurst
    {SparkKind::Comet, 100.0f, 100.0f / 32767.0f, 16.0f, 384, 150, 80},   // CometBurst
    {SparkKind::Kick, 200.0f, 400.0f / 32767.0f, 16.0f, 256, 150, 50},    // KickBurst
    {SparkKind::Pair, 200.0f, 400.0f / 32767.0f, 16.0f, 256, 130, 30},    // PairBurst
};

void SetColour(RingSphereParams& sphere, const Colour& c) {
  sphere.red = ColourByte(c.red);
  sphere.green = ColourByte(c.green);
  sphere.blue = ColourByte(c.blue);
}

}  // namespace

void BurstShell(const Shell& shell, SparkPool& pool, RandomSource& random, const EngineParams& params) {
  // The factor is 2 pi / 32767, which turns a draw into radians. Both spheres of a two-sphere
  // burst share this orientation.
  const float alpha = static_cast<float>(DrawRandom(random)) * 1.9175329e-04f;
  const float beta = static_cast<float>(DrawRandom(random)) * 1.9175329e-04f;
  BurstOrientation orientation;
  orientation.cosAlpha = cosf(alpha);
  orientation.cosBeta = cosf(beta);
  orientation.sinAlpha = sinf(alpha);
  orientation.sinBeta = sinf(beta);

  const int32_t hue = DrawRandom(random) * 256 / 32767;
  const int32_t saturation = DrawRandom(random) * 256 / 32767;
  // Draws below 16384 give 0, 16384 gives 1 and 32767 would give 2, hence the later test against
  // zero rather than for 1.
  const int32_t multicolour = DrawRandom(random) * 2 / 32767;

  // NoBurst, and anything that is not a pattern, ends here with five draws used.
  if (shell.pattern < PlainBurst || shell.pattern > PairBurst) return;
  const PatternTraits& traits = kPatterns[shell.pattern];
  float speed = static_cast<float>(DrawRandom(random)) * traits.speedFactor + traits.speedBase;

  const Colour burstColour = HueColour(hue, saturation);
  RingSphereParams sphere;
  sphere.speed = speed;
  sphere.ringBase = traits.ringBase;
  sphere.size = traits.size;
  sphere.lifeBase = traits.lifeBase;
  sphere.lifeSpan = traits.lifeSpan;
  sphere.kind = traits.kind;
  SetColour(sphere, burstColour);
  // TwoColourBurst ignores the flag because each of its two spheres has a single colour of its
  // own.
  sphere.colourPerSpark = multicolour != 0 && shell.pattern != TwoColourBurst;

  // A single-colour burst and every two-colour burst flash white; a multicolour
  // burst flashes in the burst colour.
  uint8_t flashRed = 255, flashGreen = 255, flashBlue = 255;
  if (sphere.colourPerSpark) {
    flashRed = sphere.red;
    flashGreen = sphere.green;
    flashBlue = sphere.blue;
  }
  SpawnFlash(pool, params, shell.pos.x, shell.pos.y, shell.pos.z, speed * 0.1f, flashRed, flashGreen, flashBlue);

  switch (shell.pattern) {
    case DoubleBurst:
      // True means the pool ran out, so a second sphere would find no slot.
      if (EmitRingSphere(pool, random, params, shell, sphere, orientation)) return;
      // The second sphere repeats the directions of the first, 100 faster: a speed of 300 gives
      // one sphere at 300 around another at 400.
      sphere.speed = speed + 100.0f;
      EmitRingSphere(pool, random, params, shell, sphere, orientation);
      return;
    case TwoColourBurst:
      for (int32_t index = 0; index < 2; ++index) {
        const int32_t sphereHue = DrawRandom(random) * 255 / 32767;
        const int32_t sphereSaturation = DrawRandom(random) * 255 / 32767;
        SetColour(sphere, HueColour(sphereHue, sphereSaturation));
        sphere.speed = index == 0 ? speed : speed + 100.0f;
        if (EmitRingSphere(pool, random, params, shell, sphere, orientation)) return;
      }
      return;
    // The other six patterns emit one sphere and differ through their kPatterns row.
    default:
      EmitRingSphere(pool, random, params, shell, sphere, orientation);
      return;
  }
}

}  // namespace lv
