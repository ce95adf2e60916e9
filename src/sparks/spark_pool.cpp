#include "sparks/spark_pool.h"

namespace lv {

void ResetSparks(SparkPool& pool) {
  for (Spark& spark : pool.sparks) spark.kind = SparkKind::Free;
}

int32_t FindFreeSpark(SparkPool& pool) {
  // The cursor is always a slot index; reduce anything else into the ring so a
  // hand-built pool cannot make the search leave the array.
  uint32_t i = (static_cast<uint32_t>(pool.sparkCursor) + 1u) % static_cast<uint32_t>(SparkPoolSize);
  for (int32_t probe = 0; probe < SparkPoolSize; ++probe) {
    if (pool.sparks[i].kind == SparkKind::Free) {
      pool.sparkCursor = static_cast<int32_t>(i);
      return static_cast<int32_t>(i);
    }
    ++i;
    if (i == static_cast<uint32_t>(SparkPoolSize)) i = 0;
  }
  // Back at the slot after the old cursor: the cursor has moved on by one.
  pool.sparkCursor = static_cast<int32_t>(i);
  return -1;
}

void SpawnFlash(SparkPool& pool, const EngineParams& params, float x, float y, float z, float scale,
                uint8_t red, uint8_t green, uint8_t blue) {
  const int32_t i = FindFreeSpark(pool);
  if (i < 0) return;
  // With the flash turned off the slot stays free, but the cursor has already
  // moved onto it.
  if (params.Flash == 0) return;
  Spark& flash = pool.sparks[i];
  flash.pos = {x, y, z};
  flash.red = red;
  flash.green = green;
  flash.blue = blue;
  // Truncate first, then scale; the product lands in the 16-bit field as is
  // (its low 16 bits, computed without signed overflow).
  const uint32_t product = static_cast<uint32_t>(TruncToInt32Saturating(scale)) * 512u;
  flash.size = static_cast<int16_t>(static_cast<uint16_t>(product));
  flash.brightness = 256;
  flash.vel = {0.0f, 0.0f, 0.0f};
  flash.life = 3;
  flash.kind = SparkKind::FlashNew;
}

}  // namespace lv
