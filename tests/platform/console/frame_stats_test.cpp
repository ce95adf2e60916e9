/*
 * Feeds microsecond durations through RecordDuration into a histogram and checks what Percentile
 * and FormatFrameStats read back. Recorded builds a fresh histogram for each table row, so no case
 * sees another's samples. A histogram without samples must read 0, and the summary text must match
 * down to its column spacing.
 */
#include "platform/console/frame_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

DurationHistogram Recorded(const std::vector<uint32_t>& samples) {
  DurationHistogram h;
  for (uint32_t us : samples) RecordDuration(h, us);
  return h;
}

// The counter is 64 bits wide so that x can step past a last near 0xFFFFFFFF and end the loop
// instead of wrapping round. A step of 0 would never end.
std::vector<uint32_t> Range(uint32_t first, uint32_t last, uint32_t step) {
  std::vector<uint32_t> v;
  for (uint64_t x = first; x <= last; x += step) v.push_back(static_cast<uint32_t>(x));
  return v;
}

// Nearest-rank percentiles, exact below 1 ms and within the histogram's
// step above; the extremes are always exact.
TEST(FrameStats, PercentilesOfKnownSamples) {
  struct Case {
    const char* name;
    std::vector<uint32_t> samples;
    uint32_t median, p90, p99;
  };
  // Ranks round up: 1000..10000 holds 9001 samples, so the median is number 4501, which is 5500,
  // and 99 % is number 8911, which is 9910.
  const Case cases[] = {
      {"one sample", {777}, 777, 777, 777},
      {"1..100 us", Range(1, 100, 1), 50, 90, 99},
      {"1..100 us shuffled", {100, 3, 50, 99, 2, 1, 90, 4}, 4, 100, 100},
      {"two values", {10, 1000, 1000, 10}, 10, 1000, 1000},
      {"1..10 ms", Range(1000, 10000, 1), 5500, 9100, 9910},
      {"up to the top", {5, 0xFFFFFFFFu, 0xFFFFFFF0u}, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DurationHistogram h = Recorded(c.samples);
    EXPECT_EQ(h.count, c.samples.size());
    uint32_t lo = c.samples[0], hi = c.samples[0];
    for (uint32_t s : c.samples) lo = std::min(lo, s), hi = std::max(hi, s);
    EXPECT_EQ(h.min, lo);
    EXPECT_EQ(h.max, hi);
    EXPECT_EQ(Percentile(h, 100), hi);
    for (auto [percent, want] : {std::pair{50.0, c.median}, {90.0, c.p90}, {99.0, c.p99}}) {
      const uint32_t got = Percentile(h, percent);
      // Never above the true value, and less than 0.2 % below it.
      EXPECT_LE(got, want) << percent;
      // For a true value of 5500 the bound is about 5489.3, so 5490 passes and 5489 fails.
      EXPECT_GE(static_cast<double>(got), want * (1 - 1.0 / 512)) << percent;
    }
  }
}

TEST(FrameStats, NothingRecordedReadsZero) {
  const DurationHistogram h;
  EXPECT_EQ(Percentile(h, 50), 0u);
  EXPECT_EQ(Percentile(h, 100), 0u);
}

TEST(FrameStats, SummaryNamesCountsThreadsAndMilliseconds) {
  FrameStats stats;
  for (uint32_t us : {1500u, 2500u, 3500u}) RecordDuration(stats.compose, us);
  for (uint32_t us : {100u, 200u, 300u}) RecordDuration(stats.present, us);
  const std::string text = FormatFrameStats(stats, 4, "present");
  EXPECT_NE(text.find("3 frames, 4 drawing threads"), std::string::npos) << text;
  // With three samples, 90 % and 99 % both round up to rank 3, hence the repeated 3.50.
  EXPECT_NE(text.find("compose         3     1.50     2.50     3.50     3.50     3.50"), std::string::npos) << text;
  EXPECT_NE(text.find("present         3     0.10     0.20     0.30     0.30     0.30"), std::string::npos) << text;
  // The newline in the pattern is what rules out the plural for one thread.
  EXPECT_NE(FormatFrameStats(stats, 1, "present").find("1 drawing thread\n"), std::string::npos);
}

}  // namespace
}  // namespace lv
