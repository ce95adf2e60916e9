// The ring sphere: latitude rings of sparks on a sphere of directions, turned
// into the burst's orientation and scaled by its speed. Every burst pattern is
// built from it.
#pragma once

#include <cstdint>

#include "math/random_source.h"
#include "math/ring_sphere_geometry.h"
#include "settings/settings_record.h"
#include "shells/shell_table.h"
#include "sparks/spark_pool.h"

namespace lv {

struct RingSphereParams {
  float speed = 0;
  float ringBase = 16;
  int16_t size = 256;
  int32_t lifeBase = 0;
  int32_t lifeSpan = 0;
  SparkKind kind = SparkKind::Plain;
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
