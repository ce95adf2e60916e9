// Float to integer conversion by truncation toward zero, as the simulation
// does everywhere.
#pragma once

#include <cmath>
#include <cstdint>

namespace lv {

// NaN gives 0 and values beyond int32 the nearest bound, so a hand-built bad
// input can never trap.
inline int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace lv
