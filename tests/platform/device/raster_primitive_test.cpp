// Recorded primitives in pooled chunks: each list gives back exactly what was
// appended to it, in order, across chunk ends and cursors sharing a chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/device/raster_primitive.h"

namespace lv::gfx {
namespace {

std::vector<int32_t> Rows(const RecordList& list) {
  std::vector<int32_t> rows;
  list.ForEach([&](const raster::RecordedPrimitive& p) { rows.push_back(p.row0); });
  return rows;
}

// Lists of the given sizes appended one after another, alternately through
// two cursors (two threads' worth of pieces, in slots 0 and 1); rows number
// the primitives. slots[c] gets the slots cursor c wrote.
void Append(RecordPool& pool, const std::vector<uint32_t>& sizes, std::vector<PrimitiveRecording>& lists,
            std::vector<std::vector<int32_t>>& expected, std::vector<const void*> (&slots)[2]) {
  RecordCursor cursors[2] = {{&pool, 0}, {&pool, 1}};
  slots[0].clear();
  slots[1].clear();
  lists.assign(sizes.size(), {});
  expected.assign(sizes.size(), {});
  int32_t row = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    lists[i].primitives.Start(cursors[i % 2]);
    for (uint32_t k = 0; k < sizes[i]; ++k) {
      raster::RecordedPrimitive& p = lists[i].primitives.Append();
      slots[i % 2].push_back(&p);
      p.row0 = row;
      p.row1 = row;
      expected[i].push_back(row++);
    }
  }
}

TEST(RasterRecordPool, ListsKeepTheirPrimitivesInOrderAndFramesReuseTheChunksOfTheirCursor) {
  const std::vector<uint32_t> sizes = {0, 5, 1, 7, 0, 4, 9, 2, 3};
  uint32_t total = 0;
  for (const uint32_t n : sizes) total += n;
  for (const uint32_t perChunk : {1u, 3u, 4u, 64u}) {
    RecordPool pool(perChunk, 2);
    std::vector<PrimitiveRecording> lists;
    std::vector<std::vector<int32_t>> expected;
    std::vector<const void*> slots[2], lastSlots[2];
    size_t kept = 0;
    for (int frame = 0; frame < 3; ++frame) {
      Append(pool, sizes, lists, expected, slots);
      for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(lists[i].primitives.size(), sizes[i]);
        EXPECT_EQ(Rows(lists[i].primitives), expected[i]) << perChunk << " per chunk, list " << i << ", frame " << frame;
      }
      if (frame > 0) {
        EXPECT_EQ(pool.Chunks(), kept) << perChunk << " per chunk: a frame no larger than the last made chunks";
        // The same work through the same cursors lands where it did before,
        // in memory its own thread wrote last.
        for (int c = 0; c < 2; ++c) {
          std::sort(slots[c].begin(), slots[c].end());
          EXPECT_EQ(slots[c], lastSlots[c]) << perChunk << " per chunk, cursor " << c << ", frame " << frame;
        }
      }
      for (int c = 0; c < 2; ++c) {
        lastSlots[c] = slots[c];
        std::sort(lastSlots[c].begin(), lastSlots[c].end());
      }
      pool.Release(total, 2);
      kept = pool.Chunks();
      EXPECT_LE(kept, (total + perChunk - 1) / perChunk + 2) << perChunk << " per chunk";
    }
  }
}

}  // namespace
}  // namespace lv::gfx
