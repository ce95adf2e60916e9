#include "platform/device/tile_renderer.h"

#include <algorithm>
#include <chrono>

namespace lv::gfx {
namespace {

// A frame that is never presented still gets shaded now and then.
constexpr size_t kMaxPendingVertices = size_t{1} << 22;
// Triangles per piece of set-up work, a little more where a piece may not end.
constexpr uint32_t kPieceTriangles = 64;
// Consecutive pieces a thread takes at a time: their vertices lie together,
// and the counter they are taken by is touched less often.
constexpr int32_t kPiecesPerClaim = 4;

bool SameTarget(const RasterTarget& a, const RasterTarget& b) {
  return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch;
}

// What shading one row of a primitive costs, roughly: the columns of its box
// within the target, and a few dozen pixels' worth for walking the row.
int64_t RowCost(const raster::RecordedPrimitive& p) { return std::max<int64_t>(0, int64_t{p.right} - p.left) + 32; }

// Pieces recorded before they are handed over to be set up.
constexpr size_t kHandOverPieces = kPiecesPerClaim;

// How far ahead of shading the lines of a recorded primitive are asked for.
constexpr size_t kPrefetchPrimitives = 2;
// How far ahead of binning a bin's lines are asked for.
constexpr size_t kBinWriteAhead = 8;

void PrefetchRecord(const raster::RecordedPrimitive& p) {
  const char* const bytes = reinterpret_cast<const char*>(&p);
  for (size_t offset = 0; offset < sizeof(p); offset += 64) __builtin_prefetch(bytes + offset);
}

}  // namespace

void TileRenderer::Draw(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                        const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                        uint32_t count) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 || target.pitch < target.width) return;
  if (vertices == nullptr || vertexCount == 0) return;
  if (budgetUs_ > 0 && active_ == 0 && !Pending()) {
    const auto start = std::chrono::steady_clock::now();
    DrawTriangles(target, state, type, vertices, vertexCount, indices, count);
    drawnAtOnce_ += std::chrono::steady_clock::now() - start;
    return;
  }
  if (Pending() &&
      (!SameTarget(target, target_) || frameTotal_.vertices + recording_->vertices.size() >= kMaxPendingVertices)) {
    Flush();
  }
  if (!SameTarget(target, target_)) {
    target_ = target;
    bands_ = static_cast<size_t>((target.height + bandRows_ - 1) / bandRows_);
    threadBins_.resize(static_cast<size_t>(threads_) * bands_);
    threadCost_.assign(static_cast<size_t>(threads_) * bands_, 0);
    binPeak_.assign(bands_, 0);
    // Dealt out in turn until the threads have shaded them once.
    bandThread_.resize(bands_);
    for (size_t b = 0; b < bands_; ++b) bandThread_[b] = static_cast<int32_t>(b % static_cast<size_t>(threads_));
    for (std::vector<int32_t>& home : homeBands_) home.reserve(bands_);
  }
  const uint32_t triangles = TriangleCount(type, indices, vertexCount, count);
  if (triangles == 0) return;
  Batch& b = *recording_;
  Call call{state, type, indices != nullptr, static_cast<uint32_t>(b.vertices.size()), vertexCount,
            static_cast<uint32_t>(b.indices.size()), count};
  b.vertices.insert(b.vertices.end(), vertices, vertices + vertexCount);
  if (indices != nullptr) b.indices.insert(b.indices.end(), indices, indices + count);
  const auto callIndex = static_cast<uint32_t>(b.calls.size());
  b.calls.push_back(call);
  for (uint32_t t = 0; t < triangles;) {
    uint32_t end = std::min(triangles, t + kPieceTriangles);
    while (end < triangles && !BeginsPiece(type, indices, vertexCount, count, end)) ++end;
    b.pieces.push_back({callIndex, t, end});
    t = end;
  }
  if (handOver_ && b.pieces.size() >= kHandOverPieces && batchDone_.load(std::memory_order_acquire)) HandOver();
}

const uint32_t* TileRenderer::GreyQuads(const Surface& texture) {
  for (size_t i = 0; i < greyUsed_; ++i) {
    if (grey_[i].texture == &texture) return grey_[i].cache.grey ? grey_[i].cache.quads.data() : nullptr;
  }
  if (greyUsed_ == grey_.size()) grey_.emplace_back();
  TextureGreyQuads& e = grey_[greyUsed_++];
  e.texture = &texture;
  return CachedGreyQuads(e.cache, texture);
}

void TileRenderer::SetUpPieces(int32_t thread) {
  const auto pieces = static_cast<int32_t>(shading_->pieces.size());
  RecordCursor cursor{&records_, static_cast<uint32_t>(thread)};
  std::vector<BinEntry>* const bins = threadBins_.data() + static_cast<size_t>(thread) * bands_;
  int64_t* const cost = threadCost_.data() + static_cast<size_t>(thread) * bands_;
  size_t primitives = 0;
  for (;;) {
    const int32_t first = next_.fetch_add(kPiecesPerClaim, std::memory_order_relaxed);
    if (first >= pieces) break;
    const int32_t end = std::min(pieces, first + kPiecesPerClaim);
    for (int32_t i = first; i < end; ++i) primitives += SetUpPiece(i, cursor, bins, cost);
  }
  // Added once, not per piece: the threads' counts share a line.
  threadPrimitives_[static_cast<size_t>(thread)] += primitives;
}

size_t TileRenderer::SetUpPiece(int32_t i, RecordCursor& cursor, std::vector<BinEntry>* bins, int64_t* cost) {
  const int32_t lastBand = static_cast<int32_t>(bands_) - 1;
  const Batch& batch = *shading_;
  const Piece& piece = batch.pieces[static_cast<size_t>(i)];
  const Call& call = batch.calls[piece.call];
  // The list lives on this thread's stack: the bins keep the primitives.
  PrimitiveRecording out;
  out.primitives.Start(cursor);
  DrawTriangleRange(target_, call.state, call.type, batch.vertices.data() + call.firstVertex, call.vertexCount,
                    call.indexed ? batch.indices.data() + call.firstIndex : nullptr, call.count, piece.firstTriangle,
                    piece.endTriangle, &out);
  // Binned here, while the primitives are in this thread's cache.
  out.primitives.ForEach([&](const raster::RecordedPrimitive& p) {
    const int32_t b0 = std::max(0, p.row0) / bandRows_;
    const int32_t b1 = std::min(lastBand, std::max(0, p.row1) / bandRows_);
    const int64_t rowCost = RowCost(p);
    const auto number = static_cast<uint32_t>(pieceBase_ + static_cast<size_t>(i));
    for (int32_t b = b0; b <= b1; ++b) {
      std::vector<BinEntry>& bin = bins[b];
      // The line a few entries on, which the thread that shaded this band
      // last may still hold.
      PrefetchForWriting(bin.data() + bin.size() + kBinWriteAhead);
      bin.push_back({number, &p});
      const int64_t rows = std::min<int64_t>(p.row1, (b + 1) * bandRows_ - 1) - std::max(p.row0, b * bandRows_) + 1;
      cost[b] += rows * rowCost;
    }
  });
  return out.primitives.size();
}

// Each thread's bin of a band holds its pieces in increasing order: the band
// takes them piece by piece from whichever bin holds the earliest.
void TileRenderer::ShadeBands(int32_t thread) {
  const auto threads = static_cast<size_t>(threads_);
  const auto take = [&](size_t list) -> int32_t {
    const std::vector<int32_t>& home = homeBands_[list];
    const auto size = static_cast<int32_t>(home.size());
    std::atomic<int32_t>& next = homeNext_[list].next;
    if (next.load(std::memory_order_relaxed) >= size) return -1;
    const int32_t i = next.fetch_add(1, std::memory_order_relaxed);
    return i < size ? home[static_cast<size_t>(i)] : -1;
  };
  size_t at[kMaxThreads];
  for (;;) {
    int32_t band = take(static_cast<size_t>(thread));
    for (size_t k = 1; band < 0 && k < threads; ++k) band = take((static_cast<size_t>(thread) + k) % threads);
    if (band < 0) return;
    const auto b = static_cast<size_t>(band);
    bandThread_[b] = thread;
    const int64_t row0 = static_cast<int64_t>(b) * bandRows_;
    const int64_t row1 = std::min<int64_t>(row0 + bandRows_, target_.height) - 1;
    std::fill(at, at + threads, size_t{0});
    for (;;) {
      const std::vector<BinEntry>* from = nullptr;
      size_t t = 0;
      for (size_t k = 0; k < threads; ++k) {
        const std::vector<BinEntry>& bin = threadBins_[k * bands_ + b];
        if (at[k] < bin.size() && (from == nullptr || bin[at[k]].piece < (*from)[at[t]].piece)) {
          from = &bin;
          t = k;
        }
      }
      if (from == nullptr) break;
      const std::vector<BinEntry>& bin = *from;
      const uint32_t piece = bin[at[t]].piece;
      size_t k = at[t];
      for (; k < bin.size() && bin[k].piece == piece; ++k) {
        // Another thread may have set the primitives up: their lines are
        // asked for a few primitives ahead.
        if (k + kPrefetchPrimitives < bin.size()) PrefetchRecord(*bin[k + kPrefetchPrimitives].primitive);
        ShadeRecorded(target_, *bin[k].primitive, row0, row1);
      }
      at[t] = k;
    }
  }
}

void TileRenderer::RunPhase(Phase phase, int32_t thread) {
  if (phase == Phase::SetUp) {
    SetUpPieces(thread);
  } else {
    ShadeBands(thread);
  }
}

void TileRenderer::EndSetUp() {
  Batch& batch = *shading_;
  pieceBase_ += batch.pieces.size();
  batch.vertices.clear();
  batch.indices.clear();
  batch.calls.clear();
  batch.pieces.clear();
}

// Sums what the set-up found and orders the bands for shading: the dearest
// first, so that no thread is left with a long one while the others have
// finished; each in the list of the thread that shaded it last.
void TileRenderer::PrepareShade() {
  batchPrimitives_ = 0;
  for (size_t& primitives : threadPrimitives_) {
    batchPrimitives_ += primitives;
    primitives = 0;
  }
  bandCost_.assign(bands_, 0);
  for (size_t t = 0; t < static_cast<size_t>(threads_); ++t) {
    for (size_t b = 0; b < bands_; ++b) bandCost_[b] += threadCost_[t * bands_ + b];
  }
  bandOrder_.resize(bands_);
  for (size_t b = 0; b < bandOrder_.size(); ++b) bandOrder_[b] = static_cast<int32_t>(b);
  std::sort(bandOrder_.begin(), bandOrder_.end(), [&](int32_t a, int32_t b) {
    return bandCost_[static_cast<size_t>(a)] > bandCost_[static_cast<size_t>(b)] ||
           (bandCost_[static_cast<size_t>(a)] == bandCost_[static_cast<size_t>(b)] && a < b);
  });
  for (std::vector<int32_t>& home : homeBands_) home.clear();
  for (const int32_t b : bandOrder_) homeBands_[static_cast<size_t>(bandThread_[static_cast<size_t>(b)])].push_back(b);
  for (BandCursor& c : homeNext_) c.next.store(0, std::memory_order_relaxed);
}

void TileRenderer::EndShade() {
  // Every thread's bin of a band keeps room for the band's largest total
  // so far, whichever thread sets its primitives up next time.
  for (size_t b = 0; b < bands_; ++b) {
    size_t total = 0;
    for (size_t t = 0; t < static_cast<size_t>(threads_); ++t) total += threadBins_[t * bands_ + b].size();
    binPeak_[b] = std::max(binPeak_[b], total);
    for (size_t t = 0; t < static_cast<size_t>(threads_); ++t) {
      std::vector<BinEntry>& bin = threadBins_[t * bands_ + b];
      bin.clear();
      bin.reserve(binPeak_[b]);
    }
  }
  std::fill(threadCost_.begin(), threadCost_.end(), 0);
  records_.Release(batchPrimitives_, static_cast<size_t>(threads_));
  pieceBase_ = 0;
  // How the frame's calls fell into batches depends on how fast they were
  // set up: each buffer keeps room for the largest frame so far. Without
  // hand-overs the one buffer keeps its own.
  framePeak_.vertices = std::max(framePeak_.vertices, frameTotal_.vertices);
  framePeak_.indices = std::max(framePeak_.indices, frameTotal_.indices);
  framePeak_.calls = std::max(framePeak_.calls, frameTotal_.calls);
  framePeak_.pieces = std::max(framePeak_.pieces, frameTotal_.pieces);
  frameTotal_ = {};
  if (!handOver_) return;
  for (Batch& batch : batches_) {
    batch.vertices.reserve(framePeak_.vertices);
    batch.indices.reserve(framePeak_.indices);
    batch.calls.reserve(framePeak_.calls);
    batch.pieces.reserve(framePeak_.pieces);
  }
}

void TileRenderer::AddToFrame(const Batch& batch) {
  frameTotal_.vertices += batch.vertices.size();
  frameTotal_.indices += batch.indices.size();
  frameTotal_.calls += batch.calls.size();
  frameTotal_.pieces += batch.pieces.size();
}

void TileRenderer::Flush() {
  JoinBatch();
  const bool handedOver = frameHandedOver_;
  frameHandedOver_ = false;
  if (!recording_->calls.empty() || handedOver) {
    const auto start = std::chrono::steady_clock::now();
    spinAfterShade_.store(start - lastFlushEnd_ < kSpinTime, std::memory_order_relaxed);
    if (!recording_->calls.empty()) {
      AddToFrame(*recording_);
      shading_ = recording_;
      Run(Phase::SetUp, shading_->pieces.size());
      EndSetUp();
    }
    PrepareShade();
    Run(Phase::Shade, bands_);
    EndShade();
    lastFlushEnd_ = std::chrono::steady_clock::now();
    if (budgetUs_ > 0) ChooseActive(lastFlushEnd_ - start);
  } else if (drawnAtOnce_.count() > 0) {
    ChooseActive(drawnAtOnce_);
  }
  drawnAtOnce_ = {};
  greyUsed_ = 0;
}

void TileRenderer::ChooseActive(std::chrono::steady_clock::duration took) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  const int64_t work = us * (active_ + 1);
  const int64_t wanted = (work + budgetUs_ - 1) / budgetUs_;
  active_ = static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, threads_)) - 1;
}

}  // namespace lv::gfx
