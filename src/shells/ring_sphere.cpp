/*
 * Spreads sparks over latitude rings from one pole of a sphere to the other and writes them into
 * free pool slots. Each spark starts at the shell's position and gets its ring direction times the
 * sphere's speed, plus the shell's velocity. The order of the random draws is life, colour, then
 * thrust, and it decides how a burst looks for a given random sequence.
 */
#include "shells/ring_sphere.h"

#include <math.h>

namespace lv {

bool EmitRingSphere(SparkPool& pool, RandomSource& random, const EngineParams& params, const Shell& shell,
                    const RingSphereParams& sphere, const BurstOrientation& o) {
  const int32_t rings = RingCount(params.QualityScale, sphere.ringBase);
  // No rings means nothing to emit and would divide by zero below; the answer is false because the
  // pool did not run out.
  if (rings <= 0) return false;
  const float ringStep = 3.14159f / static_cast<float>(rings);
  // Both ends count, so there are rings + 1 latitudes: 4 rings give angles of about 0, 45, 90, 135
  // and 180 degrees.
  for (int32_t i = 0; i <= rings; ++i) {
    const int32_t count = SparksOnRing(rings, i);
    const int32_t half = count / 2;
    const float theta = ringStep * static_cast<float>(i);
    const float sinTheta = sinf(theta);
    const float cosTheta = cosf(theta);
    // An odd ring is spaced by pi / half, so its last spark lands near the first.
    const float sparkStep = 3.14159f / static_cast<float>(half);
    for (int32_t j = 0; j < count; ++j) {
      const int32_t slot = FindFreeSpark(pool);
      if (slot < 0) return true;
      Spark& spark = pool.sparks[slot];
      spark.size = sphere.size;
      spark.life = sphere.lifeBase + DrawRandom(random) * sphere.lifeSpan / 32767;
      // UpdateSparks takes 16 off brightness and 1 off life per tick, so both reach 0 together: a
      // life of 110 starts at 1760.
      spark.brightness = 16 * spark.life;
      if (sphere.colourPerSpark) {
        const int32_t saturation = DrawRandom(random) * 256 / 32767;
        const int32_t hue = DrawRandom(random) * 256 / 32767;
        const Colour c = HueColour(hue, saturation);
        spark.red = ColourByte(c.red);
        spark.green = ColourByte(c.green);
        spark.blue = ColourByte(c.blue);
      } else {
        spark.red = sphere.red;
        spark.green = sphere.green;
        spark.blue = sphere.blue;
      }
      spark.pos = shell.pos;

      const Vec3 d = RingDirection(o, sinTheta, cosTheta, sparkStep * static_cast<float>(j));
      spark.vel.x = sphere.speed * d.x + shell.vel.x;
      spark.vel.y = sphere.speed * d.y + shell.vel.y;
      spark.vel.z = sphere.speed * d.z + shell.vel.z;

      if (sphere.kind == SparkKind::Kick) {
        // Only kick sparks carry a thrust; its two angles follow the colour draws.
        const float u = static_cast<float>(DrawRandom(random)) * 1.9175329e-04f;
        const float w = static_cast<float>(DrawRandom(random)) * 1.9175329e-04f;
        const float sinW = sinf(w);
        // Each component lies within -100..100. UpdateSparks adds a tenth of it to the velocity
        // per tick while life is 41 to 59.
        spark.thrust[0] = TruncToInt32Saturating(100.0f * cosf(u) * sinW);
        spark.thrust[1] = TruncToInt32Saturating(100.0f * cosf(w));
        spark.thrust[2] = TruncToInt32Saturating(100.0f * sinf(u) * sinW);
      }
      spark.kind = sphere.kind;
    }
  }
  return false;
}

}  // namespace lv
