// Frame-time statistics for --stats: durations are counted into a fixed
// histogram (exact below 1 ms, then 1/512 relative steps), so a run of any
// length records without allocating, and the summary gives count, min,
// median, p90, p99 and max.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace lv {

// Microsecond durations: exact up to 1023 us, above that rounded down to
// 512 steps per power of two (under 0.2 % off), up to 2^32 us.
struct DurationHistogram {
  static constexpr uint32_t kExact = 1024;
  static constexpr uint32_t kStepsPerOctave = 512;
  static constexpr uint32_t kBuckets = kExact + 22 * kStepsPerOctave;
  std::array<uint32_t, kBuckets> counts{};
  uint64_t count = 0;
  uint32_t min = 0;
  uint32_t max = 0;
};

void RecordDuration(DurationHistogram& histogram, uint32_t microseconds);

// The nearest-rank percentile (0 < percent <= 100): the smallest recorded
// value, to the histogram's resolution, that at least percent % of the
// samples do not exceed. 0 when nothing was recorded. Exact for the
// minimum and maximum.
uint32_t Percentile(const DurationHistogram& histogram, double percent);

struct FrameStats {
  DurationHistogram compose;  // the frame's own work
  DurationHistogram present;  // showing it: the window, or the output files
};

// The summary for standard error: a heading naming the frame count and the
// drawing threads (0: the GL device drew), then one line per histogram in
// milliseconds.
std::string FormatFrameStats(const FrameStats& stats, int threads, const char* presentName);

// Whole microseconds of the steady clock since start, at most 2^32 - 1.
uint32_t MicrosecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace lv
