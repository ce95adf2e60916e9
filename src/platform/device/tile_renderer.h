// The threaded back end of the software device. Draw calls are copied as
// they come and set up on a fixed pool of threads, in pieces of a few dozen
// triangles that cannot join their neighbours; Flush sets up what is left,
// then shades the primitives over bands of whole rows of the target (the
// tiles). Each band replays, in submission order, every primitive whose
// rows reach it, so every pixel is the same as when the calls are drawn one
// after another.
//
// Bands span the full width because a pipeline may store back unchanged
// pixels beside its span within the row: a row belongs to one thread.
//
// Without a budget, the calls recorded so far are handed to the workers
// whenever they have set up what they were handed before, and the calling
// thread goes on recording into a second buffer: most of a frame is set up
// while its calls come, and a flush sets up the rest, the calling thread
// taking part, before it shades the whole frame at once (shading a band
// more than once a frame would bring its pixels in more than once). The
// pieces are numbered through the frame, so each band replays them in
// submission order all the same. With a budget, everything is set up at the
// flush, whose wall time the budget is worked out from.
//
// The threads live from construction to destruction; a hand-over takes a
// lock to start them, a flush one to start them and one to wait, twice,
// nothing per primitive. Every buffer keeps its capacity, so a frame no
// larger than the largest so far allocates nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/raster_primitive.h"

namespace lv::gfx {

// Rows per band; chosen by measurement (see bench/).
constexpr int32_t kBandRows = 32;

// The number of threads the process may run on (sched_getaffinity), at
// least 1, at most kMaxAutomaticThreads.
constexpr int32_t kMaxAutomaticThreads = 8;
int32_t AutomaticThreadCount();

// The largest thread count accepted from the user.
constexpr int32_t kMaxThreads = 64;

class TileRenderer {
 public:
  // threads counts the calling thread: threads - 1 workers are started, or
  // as many as the system lets be made (Threads() tells).
  // With a budget, each frame (the draws up to a flush) is shaded on as few
  // of them as the last frame's work suggests would take at most budgetUs of
  // wall time (an estimate: its wall time times the threads that took
  // part); on one thread the calls are drawn at once, as the serial device
  // draws them, with nothing recorded. Without a budget, on all of them,
  // most of the set-up done as the calls come.
  explicit TileRenderer(int32_t threads, int32_t bandRows = kBandRows, int32_t budgetUs = 0);
  ~TileRenderer();
  TileRenderer(const TileRenderer&) = delete;
  TileRenderer& operator=(const TileRenderer&) = delete;

  // Records one draw call into target (as DrawTriangles takes it). A draw
  // into another target than the pending ones flushes first.
  void Draw(const RasterTarget& target, const RasterState& state, PrimitiveType type, const ScreenVertex* vertices,
            uint32_t vertexCount, const uint16_t* indices, uint32_t count);

  // The grey quads of a texture for the pending frame: looked up at its
  // first bind since the last flush (rebuilt only if its pixels differ from
  // an earlier frame's) and kept until the next. Null when the texture is not
  // grey or not a power of two. The texture must not change while draws with
  // it are pending.
  const uint32_t* GreyQuads(const Surface& texture);

  // Shades everything recorded and waits for it.
  void Flush();

  bool Pending() const { return !recording_->calls.empty() || frameHandedOver_; }
  int32_t Threads() const { return threads_; }
  // The threads the next flush shades on, the calling thread's included.
  int32_t ActiveThreads() const { return active_ + 1; }

 private:
  enum class Phase { SetUp, Shade };
  // How long a thread that waits for the others spins before it sleeps.
  static constexpr auto kSpinTime = std::chrono::microseconds(250);
  struct Call {
    RasterState state;
    PrimitiveType type;
    bool indexed;
    uint32_t firstVertex, vertexCount, firstIndex, count;
  };
  struct Piece {
    uint32_t call, firstTriangle, endTriangle;
  };
  struct BinEntry {
    uint32_t piece;
    const raster::RecordedPrimitive* primitive;
  };
  // The calls recorded between two hand-overs; empty once set up.
  struct Batch {
    std::vector<ScreenVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Call> calls;
    std::vector<Piece> pieces;
  };

  void Work(int32_t index);
  // Starts a phase on the first workers; chained (a handed-over batch), the
  // one that finishes it last ends the batch.
  void Publish(Phase phase, int32_t workers, bool chained);
  void Run(Phase phase, size_t items);
  void RunPhase(Phase phase, int32_t thread);
  // What follows the set-up of a batch, and what comes before and after
  // shading the frame.
  void EndSetUp();
  void PrepareShade();
  void EndShade();
  void AddToFrame(const Batch& batch);
  // Hands the recorded calls to the workers, to be set up without the
  // calling thread, which records into the other buffer meanwhile.
  void HandOver();
  void EndHandedOver();  // by the thread that ends its set-up
  void WaitForBatch();
  void JoinBatch();
  void SetUpPieces(int32_t thread);
  // Sets one piece up and bins it; returns its primitives.
  size_t SetUpPiece(int32_t piece, RecordCursor& cursor, std::vector<BinEntry>* bins, int64_t* cost);
  void ChooseActive(std::chrono::steady_clock::duration took);
  // Shades bands until none is left: first those the thread shaded the
  // frame before, whose pixels are still in its caches, then any other's.
  void ShadeBands(int32_t thread);

  int32_t threads_;
  int32_t bandRows_;
  int32_t budgetUs_;
  bool handOver_ = false;  // batches are handed over as the calls come
  RasterTarget target_;
  Batch batches_[2];
  Batch* recording_ = &batches_[0];  // what the calling thread appends to
  Batch* shading_ = nullptr;         // what the phases work on
  bool frameHandedOver_ = false;     // some of the frame's calls were handed over
  size_t pieceBase_ = 0;             // the frame's pieces set up before shading_'s
  size_t batchPrimitives_ = 0;       // the frame's, once set up
  // What the batches of the frame so far held, and the most a frame did.
  struct Sizes {
    size_t vertices = 0, indices = 0, calls = 0, pieces = 0;
  };
  Sizes frameTotal_, framePeak_;
  RecordPool records_;  // a slot per thread
  // What each thread set up, by band: threadBins_[thread * bands_ + band],
  // and what shading it costs; binPeak_ per band: the most any frame binned.
  size_t bands_ = 0;
  std::vector<std::vector<BinEntry>> threadBins_;
  std::vector<int64_t> threadCost_;
  std::vector<size_t> threadPrimitives_;  // per thread: what it set up this flush
  std::vector<size_t> binPeak_;
  std::vector<int64_t> bandCost_;  // per band
  std::vector<int32_t> bandOrder_;  // the dearest first
  // Per band, the thread that shaded it last; per thread, those bands in
  // bandOrder_'s order, taken through its cursor (on a line of its own).
  std::vector<int32_t> bandThread_;
  std::vector<std::vector<int32_t>> homeBands_;
  struct alignas(64) BandCursor {
    std::atomic<int32_t> next{0};
  };
  std::vector<BandCursor> homeNext_;
  std::vector<TextureGreyQuads> grey_;
  size_t greyUsed_ = 0;

  // A phase is published under the mutex by a new generation_ with its
  // phase_ and running_, and is over when busy_ is back at 0. When there is
  // a processor for each thread, waiting threads spin for a while before
  // they sleep on the condition variables: the two phases of a flush follow
  // one another closely, and so do the flushes of frames drawn one right
  // after another (spinAfterShade_: the last flush began soon after the one
  // before it ended).
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<Phase> phase_{Phase::SetUp};
  std::atomic<int32_t> busy_{0};
  std::atomic<int32_t> running_{0};  // workers that take part in the phase of generation_
  std::atomic<bool> chained_{false};  // the phase sets up a handed-over batch
  // A handed-over batch is set up (written by the thread that ends it).
  std::atomic<bool> batchDone_{true};
  std::atomic<bool> stop_{false};
  bool spin_ = false;
  std::atomic<bool> spinAfterShade_{false};
  std::chrono::steady_clock::time_point lastFlushEnd_{};
  int32_t active_ = 0;  // workers for the next flush; the calling thread's alone
  alignas(64) std::atomic<int32_t> next_{0};  // the next piece to set up, on a line of its own
  char afterNext_[60] = {};
  std::chrono::steady_clock::duration drawnAtOnce_{};  // since the last flush
};

}  // namespace lv::gfx
