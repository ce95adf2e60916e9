// Test support: random sources whose draws are steered. The generator is an
// invertible linear congruential step, so a state can be walked backwards
// from any state whose top bits give the wanted draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "math/random_source.h"

namespace lv::test {

// The state before the step that produced `state`.
inline uint32_t StepBack(uint32_t state) {
  constexpr uint32_t kMultiplier = 214013u;
  uint32_t inverse = kMultiplier;  // Newton iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - kMultiplier * inverse;
  return (state - 2531011u) * inverse;
}

// A source whose draw number `index` (0 = the next draw) is r. There are 2^17
// such sources; `variant` picks one of them.
inline RandomSource SourceWithDraw(int index, int32_t r, uint32_t variant = 0) {
  uint32_t state = ((variant >> 16) & 1u) << 31 | static_cast<uint32_t>(r & 0x7FFF) << 16 | (variant & 0xFFFFu);
  for (int i = 0; i <= index; ++i) state = StepBack(state);
  return RandomSource{state};
}

// The next n draws of a copy of source.
inline std::vector<int32_t> Draws(RandomSource source, int n) {
  std::vector<int32_t> draws;
  for (int i = 0; i < n; ++i) draws.push_back(DrawRandom(source));
  return draws;
}

// The first source whose draw `index` is r and whose next draws (from the
// first) satisfy accept(draws).
template <class Accept>
RandomSource FindSource(int index, int32_t r, int lookahead, Accept accept) {
  for (uint32_t variant = 0; variant < (1u << 17); ++variant) {
    const RandomSource source = SourceWithDraw(index, r, variant);
    if (accept(Draws(source, lookahead))) return source;
  }
  ADD_FAILURE() << "no source found";
  return {};
}

// source advanced by n draws.
inline RandomSource Advanced(RandomSource source, int n) {
  for (int i = 0; i < n; ++i) DrawRandom(source);
  return source;
}

}  // namespace lv::test
