// Float to integer conversion by truncation toward zero, as the simulation
// does everywhere.
#pragma once

#include <cmath>
#include <cstdint>

namespace lv {

// Saturating: NaN gives 0 and values beyond int32 the nearest bound, so a
// hand-built bad input can never trap. (The rasteriser's TruncToIntOrMin
// instead gives INT32_MIN for both, as the SIMD conversion does.)
inline int32_t TruncToInt32Saturating(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace lv
