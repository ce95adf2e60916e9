// The eight burst patterns, all built from ring spheres of sparks.
#pragma once

#include "shells/shell_table.h"

namespace lv {

enum BurstPattern : int32_t {
  PlainBurst = 0,
  TripleBurst = 1,
  SphereBurst = 2,
  DoubleBurst = 3,
  TwoColourBurst = 4,
  CometBurst = 5,
  KickBurst = 6,
  PairBurst = 7,
  NoBurst = 8,
};

// Turns the shell into its flash and sphere(s) of sparks; changes nothing in
// the shell table.
void BurstShell(const Shell& shell, SparkPool& pool, RandomSource& random, const EngineParams& params);

}  // namespace lv
