// Primitives of the software rasteriser once they are set up: the exact edge
// functions, the walking bounds and the span set-up. A primitive recorded
// this way is shaded later over any band of rows, each pixel exactly as if it
// had been drawn at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/span_pipeline.h"

#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace lv::gfx::raster {

// Edge function in pixel units: pixel (i, j) is on the inner side when
// A * i + B * j + C >= 0; the top-left rule is folded into C.
struct Edge {
  int64_t A, B, C;
};

// A triangle ready for walking: positive orientation, three edges, bounds in
// whole pixels (inclusive).
struct Triangle {  // filled by SetupTriangle
  Edge edge[3];
  int64_t minX, maxX, minY, maxY;
  // The edges join the corners (0..2, as given) 0, 1, 2 in turn, or 0, 2, 1
  // when flipped to make the orientation positive.
  bool flipped;
  int From(int i) const { return i == 0 ? 0 : (i == 1) != flipped ? 1 : 2; }
  int To(int i) const { return From(i == 2 ? 0 : i + 1); }
};

// A convex quad split along its diagonal: on every row that no end of the
// diagonal lies on, the two triangles together cover exactly the pixels
// inside the quad's four outer edges, which are walked instead of six.
struct ConvexQuad {
  // The outer edges: 0..2 are edges of the first triangle, 3..5 of the
  // second (kept by index, as a recorded quad is copied for every band).
  uint8_t outer[4];
  int64_t specialRow[2];  // rows through an end of the diagonal, or -1
};

enum class PrimitiveKind : uint8_t { Rectangle, Triangle, Pair, ConvexPair };

// One primitive as set up: rows [row0, row1] of the target are touched. It
// starts a cache line, so that the threads that set it up, bin it and shade
// it move as few lines between them as its size allows.
struct alignas(64) RecordedPrimitive {
  PrimitiveKind kind = PrimitiveKind::Triangle;
  int32_t row0 = 0, row1 = -1;
  // Columns [left, right): a Rectangle's, otherwise the box of its triangles
  // within the target (what binning reads, without the triangles' lines).
  int32_t left = 0, right = 0;
  SpanFunction fn = nullptr;
  SpanSetup setup;
  Triangle t1, t2;  // Triangle: t1; Pair and ConvexPair: both
  ConvexQuad quad;  // ConvexPair
};

}  // namespace lv::gfx::raster

namespace lv::gfx {

#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
// clang's __builtin_cpu_supports knows no "prfchw": CPUID says it instead
// (leaf 0x80000001, ECX bit 8), asked once, as gcc's builtin does.
inline bool CpuHasPrefetchW() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
  }();
  return has;
}
#endif

// Asks for the line at p to be brought in for writing, where the processor
// has an instruction for it (most x86 processors since 2013). Never faults.
inline void PrefetchForWriting(const void* p) {
#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
  if (CpuHasPrefetchW()) asm volatile("prefetchw %0" ::"m"(*static_cast<const char*>(p)));
#elif defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("prfchw")) asm volatile("prefetchw %0" ::"m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// Recorded primitives live in chunks of a fixed number of them, taken from
// a pool that keeps every chunk it ever made: a frame no larger than the
// largest so far allocates nothing, and the memory held is what the largest
// frame used, not the sum of many vectors' doubled capacities. A cursor
// takes back, where it can, the chunks it took the frame before, whose lines
// its own thread wrote last.
struct RecordChunk {
  std::unique_ptr<raster::RecordedPrimitive[]> items;
  RecordChunk* next = nullptr;  // the chunk the same cursor filled after this one
  RecordChunk* free = nullptr;  // the next one on a list of chunks to take
  uint32_t owner = 0;           // the slot of the cursor that took it last
};

class RecordPool {
 public:
  static constexpr uint32_t kDefaultChunkPrimitives = 64;
  // Cursors with slots below slots take back their own chunks first.
  explicit RecordPool(uint32_t chunkPrimitives = kDefaultChunkPrimitives, uint32_t slots = 1)
      : chunkPrimitives_(chunkPrimitives > 0 ? chunkPrimitives : 1), free_(std::max<uint32_t>(slots, 1), nullptr) {}
  uint32_t ChunkPrimitives() const { return chunkPrimitives_; }
  // A chunk not taken since the last Release, the slot's own from the last
  // frame if one is left; safe from any thread.
  RecordChunk* Take(uint32_t slot = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = slot < free_.size() ? slot : 0;
    RecordChunk* chunk = Pop(free_[slot]);
    for (size_t other = 0; chunk == nullptr && other < free_.size(); ++other) chunk = Pop(free_[other]);
    if (chunk == nullptr) {
      chunks_.push_back(MakeChunk());
      chunk = chunks_.back().get();
    }
    chunk->owner = slot;
    chunk->next = nullptr;
    return chunk;
  }
  // Every chunk may be taken again; none may still be read. Keeps enough
  // chunks that cursors appending primitives between them over the pool
  // take none it has to make: each cursor leaves at most one partly filled.
  void Release(size_t primitives, size_t cursors) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t wanted = (primitives + chunkPrimitives_ - 1) / chunkPrimitives_ + cursors;
    while (chunks_.size() < wanted) chunks_.push_back(MakeChunk());
    std::fill(free_.begin(), free_.end(), nullptr);
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
      RecordChunk* chunk = it->get();
      RecordChunk*& head = free_[chunk->owner < free_.size() ? chunk->owner : 0];
      chunk->free = head;
      head = chunk;
    }
  }
  // Chunks made so far.
  size_t Chunks() const { return chunks_.size(); }

 private:
  std::unique_ptr<RecordChunk> MakeChunk() const {
    auto chunk = std::make_unique<RecordChunk>();
    chunk->items = std::make_unique<raster::RecordedPrimitive[]>(chunkPrimitives_);
    return chunk;
  }
  static RecordChunk* Pop(RecordChunk*& head) {
    RecordChunk* chunk = head;
    if (chunk != nullptr) head = chunk->free;
    return chunk;
  }

  uint32_t chunkPrimitives_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RecordChunk>> chunks_;
  std::vector<RecordChunk*> free_;  // per slot: chunks it may take, its own from the last frame
};

// Where one thread appends: the rest of its current chunk, then new chunks
// from the pool. Lists that record one after another through the same cursor
// share its chunks, so a thread leaves at most one chunk partly filled.
struct RecordCursor {
  RecordPool* pool = nullptr;
  uint32_t slot = 0;  // the pool's slot this cursor takes its chunks by
  RecordChunk* chunk = nullptr;
  uint32_t used = 0;  // primitives of chunk taken
};

// Primitives in the order they were appended, over consecutive positions of
// a cursor's chunks.
class RecordList {
 public:
  // The lines of the slot this many ahead are asked for at each append: the
  // thread that shaded them last may still hold them, and a store that
  // waits for its line holds up every store behind it.
  static constexpr uint32_t kWriteAhead = 4;
  // Empties the list and makes it append through cursor, which must outlive
  // the appending (not the reading); nothing else may append through cursor
  // meanwhile. The primitives stay readable until the pool is released.
  void Start(RecordCursor& cursor) {
    cursor_ = &cursor;
    perChunk_ = cursor.pool->ChunkPrimitives();
    first_ = nullptr;
    firstIndex_ = 0;
    size_ = 0;
  }
  // A primitive appended to the list (the list must be started). Its slot
  // may hold what an earlier frame left there: the caller sets the kind and
  // every field that kind reads.
  raster::RecordedPrimitive& Append() {
    RecordCursor& c = *cursor_;
    if (c.chunk == nullptr || c.used == c.pool->ChunkPrimitives()) {
      RecordChunk* next = c.pool->Take(c.slot);
      if (c.chunk != nullptr) c.chunk->next = next;
      c.chunk = next;
      c.used = 0;
    }
    if (size_ == 0) {
      first_ = c.chunk;
      firstIndex_ = c.used;
    }
    ++size_;
    if (c.used + kWriteAhead < perChunk_) {
      const char* const ahead = reinterpret_cast<const char*>(&c.chunk->items[c.used + kWriteAhead]);
      for (size_t offset = 0; offset < sizeof(raster::RecordedPrimitive); offset += 64) {
        PrefetchForWriting(ahead + offset);
      }
    }
    return c.chunk->items[c.used++];
  }
  uint32_t size() const { return size_; }
  // Calls f(primitive) for each, in order.
  template <typename F>
  void ForEach(F&& f) const {
    const RecordChunk* chunk = first_;
    uint32_t i = firstIndex_;
    for (uint32_t n = 0; n < size_; ++n, ++i) {
      if (i == perChunk_) {
        chunk = chunk->next;
        i = 0;
      }
      f(chunk->items[i]);
    }
  }

 private:
  RecordCursor* cursor_ = nullptr;
  uint32_t perChunk_ = 0;
  const RecordChunk* first_ = nullptr;
  uint32_t firstIndex_ = 0;
  uint32_t size_ = 0;
};

// The primitives of draw calls in submission order.
struct PrimitiveRecording {
  RecordList primitives;
};

// Shades rows [row0, row1] of a recorded primitive into target, the target
// it was set up for.
void ShadeRecorded(const RasterTarget& target, const raster::RecordedPrimitive& primitive, int64_t row0,
                   int64_t row1);

}  // namespace lv::gfx
