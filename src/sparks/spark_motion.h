// One simulation tick of every spark: motion, fading, ageing, embers, kicks
// and the secondary bursts.
#pragma once

#include "math/random_source.h"
#include "settings/settings_record.h"
#include "sparks/spark_pool.h"

namespace lv {

void UpdateSparks(SparkPool& pool, RandomSource& random, const EngineParams& params);

}  // namespace lv
