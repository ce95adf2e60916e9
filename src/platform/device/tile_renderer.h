// The threaded back end of the software device. Draw calls are set up as
// they come and recorded; Flush shades them over bands of whole rows of the
// target (the tiles) on a fixed pool of threads. Each band replays, in
// submission order, every primitive whose rows reach it, so every pixel is
// the same as when the calls are drawn one after another.
//
// Bands span the full width because a pipeline may store back unchanged
// pixels beside its span within the row: a row belongs to one thread.
// The threads live from construction to destruction; a flush takes one lock
// to start them and one to wait, nothing per primitive. The recording keeps
// its capacity, so a frame no larger than the largest so far allocates
// nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/raster_primitive.h"

namespace lv::gfx {

// Rows per band; chosen by measurement (see bench/).
constexpr int32_t kBandRows = 16;

// The number of threads the process may run on (sched_getaffinity), at
// least 1, at most kMaxAutomaticThreads.
constexpr int32_t kMaxAutomaticThreads = 8;
int32_t AutomaticThreadCount();

// The largest thread count accepted from the user.
constexpr int32_t kMaxThreads = 64;

class TileRenderer {
 public:
  // threads counts the calling thread: threads - 1 workers are started.
  explicit TileRenderer(int32_t threads, int32_t bandRows = kBandRows);
  ~TileRenderer();
  TileRenderer(const TileRenderer&) = delete;
  TileRenderer& operator=(const TileRenderer&) = delete;

  // Sets up and records one draw call into target. A draw into another
  // target than the pending ones flushes first.
  void Draw(const RasterTarget& target, const RasterState& state, PrimitiveType type, const ScreenVertex* vertices,
            uint32_t vertexCount, const uint16_t* indices, uint32_t count);

  // The grey quads of a texture for the pending frame: built at its first
  // bind since the last flush and kept until the next. Null when the texture
  // is not grey or not a power of two. The texture must not change while
  // draws with it are pending.
  const uint32_t* GreyQuads(const Surface& texture);

  // Shades everything recorded and waits for it.
  void Flush();

  bool Pending() const { return !recording_.primitives.empty(); }
  int32_t Threads() const { return threads_; }

 private:
  void Work();
  void ShadeBands();

  struct GreyEntry {
    const Surface* texture = nullptr;
    bool grey = false;
    std::vector<uint32_t> quads;
  };

  int32_t threads_;
  int32_t bandRows_;
  RasterTarget target_;
  PrimitiveRecording recording_;
  std::vector<std::vector<uint32_t>> bins_;  // per band: indices into the recording
  std::vector<GreyEntry> grey_;
  size_t greyUsed_ = 0;

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;
  int32_t busy_ = 0;
  bool stop_ = false;
  std::atomic<int32_t> nextBand_{0};
};

}  // namespace lv::gfx
