// The threads of the tile renderer: starting them, the phases they take
// part in, the batches handed over to them, and waiting for them.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "platform/device/tile_renderer.h"

namespace lv::gfx {
namespace {

int32_t ProcessorsToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  std::this_thread::yield();
}

// Spins until done() or for at most time; true when done.
template <class Done>
bool SpinUntil(Done done, std::chrono::microseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace

int32_t AutomaticThreadCount() { return std::clamp(ProcessorsToRunOn(), 1, kMaxAutomaticThreads); }

TileRenderer::TileRenderer(int32_t threads, int32_t bandRows, int32_t budgetUs)
    : threads_(std::clamp(threads, 1, kMaxThreads)),
      bandRows_(std::max(1, bandRows)),
      budgetUs_(std::max(0, budgetUs)),
      records_(RecordPool::kDefaultChunkPrimitives, static_cast<uint32_t>(threads_)) {
  // Made before the threads, so that nothing is left to fail with them
  // running; a slot for each thread asked for.
  threadPrimitives_.assign(static_cast<size_t>(threads_), 0);
  homeBands_.resize(static_cast<size_t>(threads_));
  homeNext_ = std::vector<BandCursor>(static_cast<size_t>(threads_));
  workers_.reserve(static_cast<size_t>(threads_ - 1));
  // Signals sent to the process are for the thread that handles them, never
  // a worker's: the workers start with every one blocked, as they inherit
  // the mask of the thread that makes them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    for (int32_t i = 0; i + 1 < threads_; ++i) workers_.emplace_back([this, i] { Work(i); });
  } catch (const std::system_error&) {
    // Out of threads, or of room for their stacks: the frames are drawn by
    // those that could be made, with the same pixels.
  } catch (const std::bad_alloc&) {
    // The same, short of the few bytes a thread is handed its work in.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The workers read none of this before the first phase is published.
  threads_ = static_cast<int32_t>(workers_.size()) + 1;
  active_ = threads_ - 1;
  handOver_ = budgetUs_ == 0 && threads_ > 1;
  spin_ = threads_ <= ProcessorsToRunOn();
}

TileRenderer::~TileRenderer() {
  WaitForBatch();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// A worker past the active ones waits through the phases it takes no part
// in.
void TileRenderer::Work(int32_t index) {
  uint64_t seen = 0;
  bool spin = false;
  const auto published = [&] {
    return stop_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen;
  };
  for (;;) {
    const bool spun = spin && SpinUntil(published, kSpinTime);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!spun) start_.wait(lock, published);
    // What a generation asks for, read as one.
    if (stop_.load(std::memory_order_relaxed)) return;
    seen = generation_.load(std::memory_order_relaxed);
    const Phase phase = phase_.load(std::memory_order_relaxed);
    const int32_t running = running_.load(std::memory_order_relaxed);
    const bool chained = chained_.load(std::memory_order_relaxed);
    const bool takesPart = index < running;
    lock.unlock();
    // A shading phase ends a flush: the next comes soon only when the
    // flushes come one right after another. After a batch, more calls or
    // the flush follow within the frame. A worker left out sleeps.
    spin = spin_ && takesPart &&
           (phase == Phase::SetUp || chained || spinAfterShade_.load(std::memory_order_relaxed));
    if (!takesPart) continue;
    RunPhase(phase, index);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
    if (chained) {
      EndHandedOver();
    } else {
      // Under the lock, so that the calling thread cannot miss it between
      // looking at busy_ and going to sleep.
      lock.lock();
      done_.notify_one();
    }
  }
}

void TileRenderer::EndHandedOver() {
  EndSetUp();
  std::lock_guard<std::mutex> lock(mutex_);
  batchDone_.store(true, std::memory_order_release);
  done_.notify_one();
}

void TileRenderer::Publish(Phase phase, int32_t workers, bool chained) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_.store(phase, std::memory_order_relaxed);
    running_.store(workers, std::memory_order_relaxed);
    chained_.store(chained, std::memory_order_relaxed);
    busy_.store(workers, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
  }
  start_.notify_all();
}

// The workers and the calling thread take the phase's items in turn; a
// single item is left to the calling thread.
void TileRenderer::Run(Phase phase, size_t items) {
  next_.store(0, std::memory_order_relaxed);
  if (active_ == 0 || items <= 1) {
    RunPhase(phase, threads_ - 1);
    return;
  }
  Publish(phase, active_, false);
  RunPhase(phase, threads_ - 1);
  const auto over = [&] { return busy_.load(std::memory_order_acquire) == 0; };
  if (spin_ && SpinUntil(over, kSpinTime)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, over);
}

void TileRenderer::HandOver() {
  frameHandedOver_ = true;
  AddToFrame(*recording_);
  shading_ = recording_;
  recording_ = recording_ == &batches_[0] ? &batches_[1] : &batches_[0];
  next_.store(0, std::memory_order_relaxed);
  batchDone_.store(false, std::memory_order_relaxed);
  Publish(Phase::SetUp, active_, true);
}

void TileRenderer::WaitForBatch() {
  const auto done = [&] { return batchDone_.load(std::memory_order_acquire); };
  if (done() || (spin_ && SpinUntil(done, kSpinTime))) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, done);
}

// The calling thread takes part in what is left of a handed-over batch's
// set-up.
void TileRenderer::JoinBatch() {
  if (batchDone_.load(std::memory_order_acquire)) return;
  bool joined = false;
  {
    // No phase is published while the lock is held: one that has not ended
    // is the batch's, and counts this thread in once joined.
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t busy = busy_.load(std::memory_order_acquire);
    while (busy > 0 && !busy_.compare_exchange_weak(busy, busy + 1, std::memory_order_acq_rel)) {
    }
    joined = busy > 0;
  }
  if (joined) {
    SetUpPieces(threads_ - 1);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) EndHandedOver();
  }
  // The thread that ends the batch is soon done.
  while (!batchDone_.load(std::memory_order_acquire)) Relax();
}

}  // namespace lv::gfx
