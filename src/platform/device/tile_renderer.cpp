#include "platform/device/tile_renderer.h"

#include <sched.h>

#include <algorithm>

namespace lv::gfx {
namespace {

// A frame that is never presented still gets shaded now and then.
constexpr size_t kMaxPending = size_t{1} << 18;

bool SameTarget(const RasterTarget& a, const RasterTarget& b) {
  return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch;
}

}  // namespace

int32_t AutomaticThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int32_t n = 1;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(n, 1, kMaxAutomaticThreads);
}

TileRenderer::TileRenderer(int32_t threads, int32_t bandRows)
    : threads_(std::clamp(threads, 1, kMaxThreads)), bandRows_(std::max(1, bandRows)) {
  workers_.reserve(static_cast<size_t>(threads_ - 1));
  for (int32_t i = 1; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

TileRenderer::~TileRenderer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void TileRenderer::Draw(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                        const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                        uint32_t count) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
  if (Pending() && (!SameTarget(target, target_) || recording_.primitives.size() >= kMaxPending)) Flush();
  if (!SameTarget(target, target_)) {
    target_ = target;
    bins_.resize(static_cast<size_t>((target.height + bandRows_ - 1) / bandRows_));
  }
  const size_t first = recording_.primitives.size();
  DrawTriangles(target, state, type, vertices, vertexCount, indices, count, &recording_);
  const int32_t lastBand = static_cast<int32_t>(bins_.size()) - 1;
  for (size_t i = first; i < recording_.primitives.size(); ++i) {
    const raster::RecordedPrimitive& p = recording_.primitives[i];
    const int32_t b0 = std::max(0, p.row0) / bandRows_;
    const int32_t b1 = std::min(lastBand, std::max(0, p.row1) / bandRows_);
    for (int32_t b = b0; b <= b1; ++b) bins_[static_cast<size_t>(b)].push_back(static_cast<uint32_t>(i));
  }
}

const uint32_t* TileRenderer::GreyQuads(const Surface& texture) {
  for (size_t i = 0; i < greyUsed_; ++i) {
    if (grey_[i].texture == &texture) return grey_[i].grey ? grey_[i].quads.data() : nullptr;
  }
  if (greyUsed_ == grey_.size()) grey_.emplace_back();
  GreyEntry& e = grey_[greyUsed_++];
  e.texture = &texture;
  e.grey = BuildGreyQuads(texture, e.quads);
  return e.grey ? e.quads.data() : nullptr;
}

void TileRenderer::ShadeBands() {
  const int32_t bands = static_cast<int32_t>(bins_.size());
  for (;;) {
    const int32_t b = nextBand_.fetch_add(1, std::memory_order_relaxed);
    if (b >= bands) return;
    const int64_t row0 = static_cast<int64_t>(b) * bandRows_;
    const int64_t row1 = std::min<int64_t>(row0 + bandRows_, target_.height) - 1;
    for (const uint32_t i : bins_[static_cast<size_t>(b)]) {
      ShadeRecorded(target_, recording_.primitives[i], row0, row1);
    }
  }
}

void TileRenderer::Work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    lock.unlock();
    ShadeBands();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void TileRenderer::Flush() {
  if (Pending()) {
    nextBand_.store(0, std::memory_order_relaxed);
    if (!workers_.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = static_cast<int32_t>(workers_.size());
        ++generation_;
      }
      start_.notify_all();
    }
    ShadeBands();
    if (!workers_.empty()) {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return busy_ == 0; });
    }
    recording_.primitives.clear();
    for (std::vector<uint32_t>& bin : bins_) bin.clear();
  }
  greyUsed_ = 0;
}

}  // namespace lv::gfx
