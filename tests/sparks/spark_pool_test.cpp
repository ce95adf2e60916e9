/*
 * Checks the ring search for a free slot and the creation of flashes on top of it. FindFreeSpark
 * starts one slot after sparkCursor and moves the cursor, but taking the slot is left to the
 * caller, which does so by setting its kind. SpawnFlash goes through the same search, so the
 * cursor moves even when no flash results.
 */
#include "sparks/spark_pool.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace lv {
namespace {

struct PoolFixture : testing::Test {
  std::unique_ptr<SparkPool> pool = std::make_unique<SparkPool>();
  EngineParams flashOn = [] {
    EngineParams p;
    p.Flash = 1;
    return p;
  }();

  // Setting the kind is enough, since the search looks at nothing else to decide whether a slot is
  // taken.
  void OccupyAll() {
    for (Spark& s : pool->sparks) s.kind = SparkKind::Plain;
  }
};

TEST_F(PoolFixture, RingSearch) {
  struct Case {
    const char* what;
    int32_t cursor;
    bool full;
    int32_t freeSlot;  // the one free slot of a full pool, or -1
    int32_t found, cursorAfter;
  };
  const Case cases[] = {
      {"fresh pool starts after slot 0", 0, false, -1, 1, 1},
      {"wraps from the last slot", 4095, false, -1, 0, 0},
      {"the cursor's own slot is the 4096th probe", 17, true, 17, 17, 17},
      {"a free slot behind the cursor", 100, true, 99, 99, 99},
      {"full pool moves the cursor by one", 17, true, -1, -1, 18},
      {"full pool at the last slot wraps the cursor", 4095, true, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSparks(*pool);
    if (c.full) OccupyAll();
    if (c.freeSlot >= 0) pool->sparks[c.freeSlot].kind = SparkKind::Free;
    pool->sparkCursor = c.cursor;
    EXPECT_EQ(FindFreeSpark(*pool), c.found);
    EXPECT_EQ(pool->sparkCursor, c.cursorAfter);
  }
}

// The second search returns 2 because the cursor has moved on, not because slot 1 was taken; a
// caller that drops a result simply leaves that slot free until the ring comes round.
TEST_F(PoolFixture, SearchDoesNotTakeTheSlotAndResetKeepsTheCursor) {
  EXPECT_EQ(FindFreeSpark(*pool), 1);
  EXPECT_EQ(pool->sparks[1].kind, SparkKind::Free);
  EXPECT_EQ(FindFreeSpark(*pool), 2);
  OccupyAll();
  pool->sparkCursor = 1234;
  ResetSparks(*pool);
  EXPECT_EQ(pool->sparkCursor, 1234);
  for (const Spark& s : pool->sparks) ASSERT_EQ(s.kind, SparkKind::Free);
}

TEST_F(PoolFixture, FlashSizeIsTheTruncatedScaleTimes512) {
  // The fraction is dropped before the multiplication: 59.5 becomes 59 and gives 30208, where
  // multiplying first would give 30464.
  const std::pair<float, int16_t> cases[] = {
      {60.0f, 30720}, {59.5f, 30208}, {10.0f, 5120}, {1.0f, 512}, {1.9999f, 512}, {0.99f, 0},
      // Beyond the callers' range the product keeps its low 16 bits; NaN gives 0.
      {64.0f, -32768}, {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [scale, size] : cases) {
    // Each flash moves the cursor and occupies its slot, so both are put back to make the next one
    // land in slot 1 again.
    pool->sparkCursor = 0;
    pool->sparks[1].kind = SparkKind::Free;
    SpawnFlash(*pool, flashOn, 1.0f, 2.0f, 3.0f, scale, 10, 20, 30);
    EXPECT_EQ(pool->sparks[1].size, size) << "scale " << scale;
  }
}

TEST_F(PoolFixture, FlashRecord) {
  Spark& slot = pool->sparks[1];
  // Stale values stand in for an earlier spark in a reused slot: the flash must clear the
  // velocity, but it leaves the thrust alone.
  slot.vel = {5, 6, 7};
  slot.thrust[0] = 9;
  SpawnFlash(*pool, flashOn, 1.5f, -2.0f, 3.25f, 20.0f, 10, 20, 30);
  EXPECT_EQ(slot.kind, SparkKind::FlashNew);
  EXPECT_EQ(slot.pos.x, 1.5f);
  EXPECT_EQ(slot.pos.y, -2.0f);
  EXPECT_EQ(slot.pos.z, 3.25f);
  EXPECT_EQ(slot.red, 10);
  EXPECT_EQ(slot.green, 20);
  EXPECT_EQ(slot.blue, 30);
  EXPECT_EQ(slot.brightness, 256);
  EXPECT_EQ(slot.life, 3);
  EXPECT_EQ(slot.vel.x, 0.0f);
  EXPECT_EQ(slot.vel.y, 0.0f);
  EXPECT_EQ(slot.vel.z, 0.0f);
  EXPECT_EQ(slot.thrust[0], 9);  // not a flash's business
}

TEST_F(PoolFixture, FlashOffCreatesNothingButMovesTheCursor) {
  EngineParams off;
  off.Flash = 0;
  SpawnFlash(*pool, off, 0, 0, 0, 30.0f, 255, 255, 255);
  for (const Spark& s : pool->sparks) ASSERT_EQ(s.kind, SparkKind::Free);
  // The search runs before the Flash setting takes effect, so switching flashes off does not
  // change which slots later sparks get.
  EXPECT_EQ(pool->sparkCursor, 1);
  EXPECT_EQ(FindFreeSpark(*pool), 2);
}

TEST_F(PoolFixture, FlashIntoAFullPoolDoesNothing) {
  OccupyAll();
  // Slot 1 is the first one probed, so the marker would be overwritten if a failed search were
  // ignored.
  pool->sparks[1].size = 77;
  SpawnFlash(*pool, flashOn, 0, 0, 0, 30.0f, 255, 255, 255);
  EXPECT_EQ(pool->sparks[1].size, 77);
  EXPECT_EQ(pool->sparkCursor, 1);
}

}  // namespace
}  // namespace lv
