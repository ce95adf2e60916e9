// The pool of 4096 sparks, its ring search and the flash creator.
#pragma once

#include <array>
#include <cstdint>

#include "math/truncation.h"
#include "math/vec3.h"
#include "settings/settings_record.h"

namespace lv {

// The kinds a spark's kind field holds, kept out of lv itself so that Free,
// Plain and Sphere always read SparkKind::Free and so on. A plain enum, so a
// kind compares with the int16_t field as a number (below 0: free).
namespace spark_kind {
enum SparkKind : int16_t {
  Free = -1,
  Plain = 0,
  Triple = 1,
  Sphere = 2,
  Comet = 3,
  Kick = 4,
  Pair = 5,
  Ember = 6,
  FlashFading = 51,
  FlashNew = 99,
};
}  // namespace spark_kind
using spark_kind::SparkKind;

struct Spark {
  int16_t kind = SparkKind::Free;
  int16_t size = 0;
  uint8_t red = 0, green = 0, blue = 0;
  Vec3 pos;
  Vec3 vel;
  int32_t brightness = 0;
  int32_t life = 0;
  int32_t thrust[3] = {0, 0, 0};
};

inline constexpr int32_t SparkPoolSize = 4096;

struct SparkPool {
  std::array<Spark, SparkPoolSize> sparks{};
  int32_t sparkCursor = 0;  // never reset
};

// Frees all slots; leaves sparkCursor alone.
void ResetSparks(SparkPool& pool);

// Index of a free slot searched as a ring from the slot after sparkCursor, or
// -1 when every slot is taken. Moves sparkCursor, does not mark the slot.
int32_t FindFreeSpark(SparkPool& pool);

// Creates a flash spark while the Flash setting is on.
void SpawnFlash(SparkPool& pool, const EngineParams& params, float x, float y, float z, float scale,
                uint8_t red, uint8_t green, uint8_t blue);

}  // namespace lv
