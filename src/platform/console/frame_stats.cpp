/*
 * Durations become bucket numbers as they are recorded, and a percentile walks the buckets back to
 * a duration, so the mapping and its inverse must change together. The smallest and largest values
 * are kept exactly beside the buckets and correct the rounding at both ends. The summary prints
 * one table row for the frame's work and one for showing it.
 */
#include "platform/console/frame_stats.h"

#include <bit>
#include <cstdio>

namespace lv {
namespace {

// An octave has 512 steps, so 3000, with bit width 12, falls in octave 1, step 3000 / 4 - 512 =
// 238 and bucket 1024 + 512 + 238 = 1774. The largest uint32 lands in octave 21, step 511, which
// is the last bucket, 12287.
uint32_t BucketOf(uint32_t v) {
  if (v < DurationHistogram::kExact) return v;
  // v has its top bit at position 10 + octave; keep the 9 bits below it.
  const uint32_t octave = static_cast<uint32_t>(std::bit_width(v)) - 11;
  const uint32_t step = (v >> (octave + 1)) - DurationHistogram::kStepsPerOctave;
  return DurationHistogram::kExact + octave * DurationHistogram::kStepsPerOctave + step;
}

// Undoes BucketOf up to its rounding: bucket 1774 gives (512 + 238) << 2 = 3000, the result for
// 3000 to 3003 alike.
uint32_t LowestValueOf(uint32_t bucket) {
  if (bucket < DurationHistogram::kExact) return bucket;
  const uint32_t octave = (bucket - DurationHistogram::kExact) / DurationHistogram::kStepsPerOctave;
  const uint32_t step = (bucket - DurationHistogram::kExact) % DurationHistogram::kStepsPerOctave;
  return (DurationHistogram::kStepsPerOctave + step) << (octave + 1);
}

}  // namespace

void RecordDuration(DurationHistogram& h, uint32_t microseconds) {
  ++h.counts[BucketOf(microseconds)];
  // A count of zero marks min and max as not yet set, so the increment has to follow both tests.
  if (h.count == 0 || microseconds < h.min) h.min = microseconds;
  if (h.count == 0 || microseconds > h.max) h.max = microseconds;
  ++h.count;
}

uint32_t Percentile(const DurationHistogram& h, double percent) {
  if (h.count == 0) return 0;
  // The rank is ceil(percent / 100 * count), at least 1, at most count.
  uint64_t rank = static_cast<uint64_t>(percent / 100.0 * static_cast<double>(h.count));
  // The cast dropped the fraction: the median of 5 samples has 2.5 truncated to 2 and raised to
  // rank 3.
  if (static_cast<double>(rank) < percent / 100.0 * static_cast<double>(h.count)) ++rank;
  if (rank < 1) rank = 1;
  if (rank >= h.count) return h.max;
  uint64_t seen = 0;
  for (uint32_t b = 0; b < DurationHistogram::kBuckets; ++b) {
    seen += h.counts[b];
    if (seen >= rank) {
      const uint32_t low = LowestValueOf(b);
      // A bucket's lower bound can lie below the smallest sample: with a minimum of 3003 it would
      // read 3000.
      return low < h.min ? h.min : low > h.max ? h.max : low;
    }
  }
  return h.max;
}

std::string FormatFrameStats(const FrameStats& stats, int threads, const char* presentName) {
  char line[160];
  if (threads > 0) {
    std::snprintf(line, sizeof line, "lumivanta: frame times of %llu frames, %d drawing thread%s\n",
                  static_cast<unsigned long long>(stats.compose.count), threads, threads == 1 ? "" : "s");
  } else {
    std::snprintf(line, sizeof line, "lumivanta: frame times of %llu frames, drawn by GL\n",
                  static_cast<unsigned long long>(stats.compose.count));
  }
  std::string text = line;
  std::snprintf(line, sizeof line, "  %-8s %8s %8s %8s %8s %8s %8s\n", "ms", "count", "min", "median", "p90", "p99",
                "max");
  text += line;
  const auto row = [&](const char* name, const DurationHistogram& h) {
    const auto ms = [](uint32_t us) { return static_cast<double>(us) / 1000.0; };
    std::snprintf(line, sizeof line, "  %-8s %8llu %8.2f %8.2f %8.2f %8.2f %8.2f\n", name,
                  static_cast<unsigned long long>(h.count), ms(h.min), ms(Percentile(h, 50)), ms(Percentile(h, 90)),
                  ms(Percentile(h, 99)), ms(h.max));
    text += line;
  };
  row("compose", stats.compose);
  row(presentName, stats.present);
  return text;
}

uint32_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  return us < 0 ? 0u : us > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

}  // namespace lv
