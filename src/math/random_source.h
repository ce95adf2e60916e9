// The program's one random source: a linear congruential generator whose
// every draw lies in 0..32767.
#pragma once

#include <cstdint>

namespace lv {

struct RandomSource {
  uint32_t state = 0;
};

inline void SeedRandom(RandomSource& random, uint32_t seed) { random.state = seed; }

inline int32_t DrawRandom(RandomSource& random) {
  random.state = random.state * 214013u + 2531011u;
  return static_cast<int32_t>((random.state >> 16) & 0x7FFFu);
}

}  // namespace lv
