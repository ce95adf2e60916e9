// The ring sphere: latitude rings of sparks on a sphere of directions, turned
// into the burst's orientation and scaled by its speed. Every burst pattern is
// built from it, and the ring formulas also shape the small sphere that a
// Sphere spark bursts into.
#pragma once

#include <cstdint>

#include "render/random_source.h"
#include "settings/settings_record.h"
#include "shells/shell_table.h"
#include "sparks/spark_pool.h"

namespace lv {

// Number of rings: trunc(qualityScale × ringBase) in single precision.
int32_t RingCount(float qualityScale, float ringBase);

// Sparks on ring i of a sphere of `rings` rings (i = 0..rings):
// trunc(sin(i × (3.1415 / rings)) × rings × 2).
int32_t SparksOnRing(int32_t rings, int32_t i);

// A colour component as a byte: the low 8 bits of trunc(component × 255).
uint8_t ColourByte(float component);

// cos and sin of the burst's two turning angles, each held as a float.
struct BurstOrientation {
  float cosAlpha = 1, sinAlpha = 0;
  float cosBeta = 1, sinBeta = 0;
};

// The direction of the spark at angle phi on the ring of polar angle theta
// (given as its sine and cosine), spun by alpha about the sphere's axis and
// tilted by beta in the plane of x and y. Its length is 1.
Vec3 RingDirection(const BurstOrientation& orientation, float sinTheta, float cosTheta, float phi);

struct RingSphereParams {
  float speed = 0;
  float ringBase = 16;
  int16_t size = 256;
  int32_t lifeBase = 0;
  int32_t lifeSpan = 0;
  SparkKind kind = Plain;
  // Multicolour bursts draw a fresh colour for every spark; otherwise every
  // spark gets red/green/blue.
  bool colourPerSpark = false;
  uint8_t red = 255, green = 255, blue = 255;
};

// Emits one sphere around the shell's position, moving on with the shell's
// velocity. Returns true when the spark pool ran out (the sphere stopped at the
// first slot it could not get).
bool EmitRingSphere(SparkPool& pool, RandomSource& random, const EngineParams& params, const Shell& shell,
                    const RingSphereParams& sphere, const BurstOrientation& orientation);

}  // namespace lv
