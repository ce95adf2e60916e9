/*
 * Checks the layout of a sphere built from rings of sparks. A quality setting becomes a scale, the
 * scale and a base give the number of rings, and that number and a ring's index give the sparks on
 * it. The last test runs this whole chain for each base and quality used here.
 */
#include "math/ring_sphere_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/settings_record.h"

namespace lv {
namespace {

float QualityScaleFor(int32_t quality) {
  SettingsRecord settings;
  settings.Quality = quality;
  return ComputeEngineParams(settings).QualityScale;
}

TEST(RingSphere, RingCountsPerQuality) {
  struct Case {
    float base;
    int32_t rings[6];
  };
  // Quality is the index into each row. At 3 the count equals the base, at 5 it is twice the base.
  const Case cases[] = {
      {16.0f, {11, 12, 14, 16, 20, 32}},
      {5.0f, {3, 4, 4, 5, 6, 10}},
      {6.0f, {4, 4, 5, 6, 7, 12}},
  };
  for (const Case& c : cases) {
    for (int32_t quality = 0; quality <= 5; ++quality) {
      EXPECT_EQ(RingCount(QualityScaleFor(quality), c.base), c.rings[quality])
          << "base " << c.base << " Quality " << quality;
    }
  }
}

TEST(RingSphere, SparksPerRing) {
  struct Case {
    int32_t rings;
    std::vector<int32_t> counts;
  };
  const Case cases[] = {
      {14, {0, 6, 12, 17, 21, 25, 27, 28, 27, 25, 21, 17, 12, 6, 0}},
      {16, {0, 6, 12, 17, 22, 26, 29, 31, 32, 31, 29, 26, 22, 17, 12, 6, 0}},
      {6, {0, 5, 10, 12, 10, 6, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> counts;
    // Both poles count, so 6 rings give 7 entries. Ring 1 of 6 has 12 x sin(3.1415 / 6), just
    // under 6 and cut to 5, while ring 5 comes out just above 6.
    for (int32_t i = 0; i <= c.rings; ++i) counts.push_back(SparksOnRing(c.rings, i));
    EXPECT_EQ(counts, c.counts) << c.rings << " rings";
  }
  // Lopsided at 12 rings: sin(2 x 3.1415 / 12) falls just short of 1/2, its
  // mirror ring just above it.
  EXPECT_EQ(SparksOnRing(12, 2), 11);
  EXPECT_EQ(SparksOnRing(12, 10), 12);
}

// The smallest sphere has 3 rings, and its inner rings get 6 x sin(3.1415 / 3), about 5.2, so 5.
TEST(RingSphere, EveryRingIsEmptyOrHoldsAtLeastFive) {
  for (float base : {16.0f, 5.0f, 6.0f}) {
    for (int32_t quality = 0; quality <= 5; ++quality) {
      const int32_t rings = RingCount(QualityScaleFor(quality), base);
      for (int32_t i = 0; i <= rings; ++i) {
        const int32_t m = SparksOnRing(rings, i);
        EXPECT_TRUE(m == 0 || m >= 5) << rings << " rings, ring " << i << ": " << m;
      }
    }
  }
}

}  // namespace
}  // namespace lv
