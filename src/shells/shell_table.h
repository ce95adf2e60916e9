// The table of 64 shells: launch scheduling, launch and flight.
#pragma once

#include <array>
#include <cstdint>

#include "math/colour.h"
#include "math/random_source.h"
#include "math/vec3.h"
#include "settings/settings_record.h"
#include "sparks/spark_pool.h"

namespace lv {

struct Shell {
  int32_t pattern = -1;  // -1 free; 0..7 a burst pattern; 8 no burst
  Vec3 pos;
  Colour colour;
  Vec3 vel;
  int32_t fuse = 0;
  int32_t brightness = 0;
};

inline constexpr int32_t ShellTableSize = 64;
inline constexpr int32_t PatternCount = 8;

struct ShellTable {
  std::array<Shell, ShellTableSize> shells{};
  uint32_t launchCountdown = 0;
};

void ResetShells(ShellTable& table);
// Once per frame, before the frame's ticks.
void ScheduleLaunch(ShellTable& table, RandomSource& random, const EngineParams& params);
void LaunchShell(ShellTable& table, RandomSource& random);
// One tick of flight; bursts shells whose fuse runs out.
void UpdateShells(ShellTable& table, SparkPool& pool, RandomSource& random, const EngineParams& params);

}  // namespace lv
