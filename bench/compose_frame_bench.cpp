// One whole frame at 1920 x 1080: schedule, fade, camera, ticks, both passes,
// overlays and presentation, from a saved moment of a run, in pixels drawn
// per second (compare with the rasteriser limits in rasteriser_bench.cpp),
// on 1, 2, 4 and 8 threads; and whole runs of 1500 frames.
//
// StartValues: the start settings at a moment with several bursts in the air.
// HeavyStorm: Quality 5, LightRange 8, LightPower 8, AfterImage 192, Reflect,
// WaterDraw and Flash on and launches every few ticks, with the pool nearly
// full. Pixels drawn are counted once per scene, outside the timing, by
// rasterising every quad of the frame again into a coverage buffer with the
// device's own rasteriser, so overdraw counts each time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/software_driver.h"
#include "platform/device/tile_renderer.h"
#include "platform/gdi/fonts.h"
#include "render/display.h"
#include "render/quiet_services.h"
#include "sparks/spark_motion.h"

namespace {

using namespace lv;

// Times ComposeFrame on the software driver, either again and again from one saved moment or over
// a run of 1500 frames. For the moment benchmarks a Scene wraps the driver factory, which wraps
// the driver, which wraps the device, so that draws reach a CoverageCounter on their way to the
// real device. A Scene is first simulated until it is busy and saved as a Moment; Measure then
// restores that Moment before a timed frame and once more for the counted one. The whole runs
// build a new display without the wrappers and advance its clock themselves.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;





// Pixels covered by the draws while enabled, overdraw included.
class CoverageCounter {
 public:
  // With both blend factors at One a covering adds to what the buffer holds instead of replacing
  // it, so a pixel covered by both triangles of a folded quad counts twice.
  CoverageCounter() : coverage_(static_cast<size_t>(kWidth) * kHeight, 0) {
    state_.blendEnable = true;
    state_.srcBlend = gfx::BlendFactor::One;
    state_.dstBlend = gfx::BlendFactor::One;
  }

  // Off during the timed frames, where Strip and List return at once; Measure turns it on for a
  // single frame.
  bool enabled = false;
  uint64_t pixels = 0;
  uint64_t draws = 0;

  void Strip(const gfx::ScreenVertex* v, uint32_t n) {
    if (!enabled || n < 3) return;
    Prepare(v, n);
    // Steps two vertices at a time because neighbouring quads of a strip share an edge: six
    // vertices give the quads 0-3 and 2-5. The index order 0, 1, 2, 2, 1, 3 splits a quad into the
    // same two triangles as the strip.
    for (uint32_t first = 0; first + 4 <= n; first += 2) {
      const uint16_t quad[6] = {static_cast<uint16_t>(first), static_cast<uint16_t>(first + 1),
                                static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 2),
                                static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3)};
      Quad(quad, n);
    }
  }

  void List(const gfx::ScreenVertex* v, uint32_t n, const uint16_t* indices, uint32_t count) {
    if (!enabled || n == 0) return;
    Prepare(v, n);
    // Six indices are taken as one quad, and a remainder of fewer than six is not counted.
    for (uint32_t i = 0; i + 6 <= count; i += 6) Quad(indices + i, n);
  }

 private:
  void Prepare(const gfx::ScreenVertex* v, uint32_t n) {
    ++draws;
    // The vertices are copied because the caller's are const and their colours have to change.
    // assign reuses the vector's memory from draw to draw.
    scratch_.assign(v, v + n);
    for (auto& vertex : scratch_) vertex.diffuse = 1;  // adds one to blue per covering
  }

  // Rasterises one quad into a buffer that is zero on entry, sums the blue bytes inside its bounds
  // and zeroes them again. Counting quad by quad keeps a pixel's byte tiny, so deep overdraw
  // cannot saturate it at 255.
  void Quad(const uint16_t* indices, uint32_t n) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool whole = false;
    for (int i = 0; i < 6; ++i) {
      if (indices[i] >= n) return;
      const gfx::ScreenVertex& v = scratch_[indices[i]];
      // A corner at or behind the eye, or one that is not finite, says nothing about where the
      // visible part lies, so the whole surface is scanned. The negated comparison also catches a
      // NaN rhw.
      if (!(v.rhw > 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.y)) whole = true;
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    int32_t left = 0, top = 0, right = kWidth, bottom = kHeight;
    if (!whole) {
      // Clamping comes before the cast because converting an out-of-range float to an integer is
      // undefined. The bounds are widened to be sure to hold what was drawn: x from 10.3 to 12.6
      // gives left 10 and right 14, so columns 10 to 13 are scanned.
      left = static_cast<int32_t>(std::clamp(std::floor(x0), 0.0f, static_cast<float>(kWidth)));
      top = static_cast<int32_t>(std::clamp(std::floor(y0), 0.0f, static_cast<float>(kHeight)));
      right = static_cast<int32_t>(std::clamp(std::ceil(x1) + 1.0f, 0.0f, static_cast<float>(kWidth)));
      bottom = static_cast<int32_t>(std::clamp(std::ceil(y1) + 1.0f, 0.0f, static_cast<float>(kHeight)));
    }
    // A quad wholly outside the surface ends here, before it costs a rasteriser call.
    if (left >= right || top >= bottom) return;
    const gfx::RasterTarget target{coverage_.data(), kWidth, kHeight, kWidth};
    gfx::DrawTriangles(target, state_, gfx::PrimitiveType::TriangleList, scratch_.data(), n, indices, 6);
    for (int32_t y = top; y < bottom; ++y) {
      uint32_t* row = coverage_.data() + static_cast<size_t>(y) * kWidth;
      for (int32_t x = left; x < right; ++x) {
        pixels += row[x] & 0xFF;
        // Leaves the buffer zero for the next quad; a pixel left set would be counted again by a
        // later quad that covers it.
        row[x] = 0;
      }
    }
  }

  std::vector<uint32_t> coverage_;
  std::vector<gfx::ScreenVertex> scratch_;
  gfx::RasterState state_;
};

// Passes calls on and shows the draws to the counter first. State and texture calls go past the
// counter, so coverage depends on geometry alone: a pixel under a black texel or a zero alpha
// still counts. It owns the inner device but merely refers to the counter, which must outlive it.
class CountingDevice final : public gfx::Device {
 public:
  CountingDevice(std::unique_ptr<gfx::Device> inner, CoverageCounter& counter)
      : inner_(std::move(inner)), counter_(counter) {}
  void SetRenderState(gfx::RenderState s, uint32_t v) override { inner_->SetRenderState(s, v); }
  void SetTextureStageState(uint32_t stage, gfx::TextureStageState s, uint32_t v) override {
    inner_->SetTextureStageState(stage, s, v);
  }
  void BeginScene() override { inner_->BeginScene(); }
  void EndScene() override { inner_->EndScene(); }
  void SetTexture(uint32_t stage, const gfx::Surface* t) override { inner_->SetTexture(stage, t); }
  void DrawPrimitive(gfx::PrimitiveType type, uint32_t format, const gfx::ScreenVertex* v, uint32_t n) override {
    counter_.Strip(v, n);
    inner_->DrawPrimitive(type, format, v, n);
  }
  void DrawIndexedPrimitive(gfx::PrimitiveType type, uint32_t format, const gfx::ScreenVertex* v, uint32_t n,
                            const uint16_t* indices, uint32_t count) override {
    counter_.List(v, n, indices, count);
    inner_->DrawIndexedPrimitive(type, format, v, n, indices, count);
  }

 private:
  std::unique_ptr<gfx::Device> inner_;
  CoverageCounter& counter_;
};

// Forwards everything; only the device is wrapped.
class CountingDriver final : public gfx::Driver {
 public:
  CountingDriver(std::unique_ptr<gfx::Driver> inner, CoverageCounter& counter)
      : inner_(std::move(inner)), counter_(counter) {}
  bool SetCooperativeLevel(Window& w) override { return inner_->SetCooperativeLevel(w); }
  std::unique_ptr<gfx::Surface> CreatePrimarySurface() override { return inner_->CreatePrimarySurface(); }
  bool GetSurfaceDesc(const gfx::Surface& s, gfx::SurfaceDesc& d) override { return inner_->GetSurfaceDesc(s, d); }
  std::unique_ptr<gfx::Surface> CreateRenderSurface(int32_t w, int32_t h) override {
    return inner_->CreateRenderSurface(w, h);
  }
  std::unique_ptr<gfx::Surface> CreateTexture(int32_t w, int32_t h, gfx::TextureRole r) override {
    return inner_->CreateTexture(w, h, r);
  }
  bool QueryDirect3D() override { return inner_->QueryDirect3D(); }
  void ReleaseDirect3D() override { inner_->ReleaseDirect3D(); }
  std::unique_ptr<gfx::Device> CreateDevice(gfx::Surface& target) override {
    auto device = inner_->CreateDevice(target);
    // A null device is passed on unwrapped, so that set-up failures stay visible to Scene::Ready.
    if (!device) return nullptr;
    return std::make_unique<CountingDevice>(std::move(device), counter_);
  }
  void ColorFill(gfx::Surface& s, uint32_t c) override { inner_->ColorFill(s, c); }
  void Blt(gfx::Surface& p, const ClientRect& r, const gfx::Surface& s) override { inner_->Blt(p, r, s); }
  void CopyToWindow(Window& w, const gfx::Surface& s, int32_t width, int32_t height) override {
    inner_->CopyToWindow(w, s, width, height);
  }

 private:
  std::unique_ptr<gfx::Driver> inner_;
  CoverageCounter& counter_;
};

class CountingFactory final : public gfx::DriverFactory {
 public:
  CountingFactory(gfx::DriverFactory& inner, CoverageCounter& counter) : inner_(inner), counter_(counter) {}
  std::unique_ptr<gfx::Driver> CreateDriver() override {
    auto driver = inner_.CreateDriver();
    if (!driver) return nullptr;
    return std::make_unique<CountingDriver>(std::move(driver), counter_);
  }

 private:
  // Held by reference, so the wrapped factory must live as long as this one; Scene declares
  // software before counting for that reason.
  gfx::DriverFactory& inner_;
  CoverageCounter& counter_;
};

// What a frame changes, saved so that every iteration starts from one moment.
struct Moment {
  RandomSource random;
  ShellTable shellTable;
  SparkPool sparkPool;
  Camera camera;
  uint32_t SimulationTicks = 0;

  // Copies the simulation state by value. The surfaces are not part of it, so a restored frame
  // fades over the picture left by the frame before.
  void Save(const Display& d) {
    random = d.random;
    shellTable = d.shellTable;
    sparkPool = d.sparkPool;
    camera = d.camera;
    SimulationTicks = d.SimulationTicks;
  }
  void Restore(Display& d) const {
    d.random = random;
    d.shellTable = shellTable;
    d.sparkPool = sparkPool;
    d.camera = camera;
    d.SimulationTicks = SimulationTicks;
  }
};

int32_t LiveSparks(const Display& d) {
  int32_t live = 0;
  // A negative kind marks a free place in the pool.
  for (const Spark& s : d.sparkPool.sparks) live += s.kind >= 0 ? 1 : 0;
  return live;
}

struct Scene {
  Scene(const SettingsRecord& settings, uint32_t seed, int32_t threads, int32_t bandRows = 0) {
    gfx::SoftwareDriverOptions options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    options.threads = threads;
    options.bandRows = bandRows;
    software = gfx::CreateSoftwareDriverFactory(options);
    counting = std::make_unique<CountingFactory>(*software, counter);
    // The seed reaches set-up through the clock alone, so it has to be set before SetUpDisplay
    // runs.
    clock.now = seed;
    display = test::SetUpDisplay(*counting, clock, messages, quit, window);
    display->settings = settings;
    // The params are derived from the settings and must be computed again whenever those are
    // replaced, or the simulation would go on with the values from set-up.
    display->params = ComputeEngineParams(settings);
  }

  // Has to hold before RunUntil, which composes a frame and does not check for a device itself.
  bool Ready() const { return display->device != nullptr; }

  // Runs the simulated part of frames (drawing changes none of it) until
  // enough sparks are alive and at least minFrames have passed; then draws
  // one frame so that the picture has its afterimage.
  void RunUntil(int32_t sparks, uint32_t minFrames, uint32_t maxFrames) {
    Display& d = *display;
    for (uint32_t frame = 0; frame < maxFrames; ++frame) {
      ScheduleLaunch(d.shellTable, d.random, d.params);
      UpdateCamera(d.camera, d.random);
      // The comparison includes FrameRate, so a frame runs FrameRate + 1 ticks: a value of 1 gives
      // two. ComposeSequence uses the same sum for its clock step.
      for (uint32_t tick = 0; tick <= d.params.FrameRate; ++tick) {
        UpdateShells(d.shellTable, d.sparkPool, d.random, d.params);
        UpdateSparks(d.sparkPool, d.random, d.params);
        ++d.SimulationTicks;
      }
      // With minFrames 450 the earliest exit is after the 450th frame. If the spark count is never
      // reached, the loop ends at maxFrames and the moment is taken as it stands.
      if (frame + 1 >= minFrames && LiveSparks(d) >= sparks) break;
    }
    ComposeFrame(d, window);
    // Saved after the composed frame, because that frame advances the state too.
    moment.Save(d);
  }

  void Measure(benchmark::State& state) {
    if (!Ready()) {
      state.SkipWithError("the display could not be set up");
      return;
    }
    for (auto _ : state) {
      state.PauseTiming();
      // Composing moves the simulation on, so without this the iterations would drift away from
      // the moment and time different work. The copying is kept out of the measured time.
      moment.Restore(*display);
      state.ResumeTiming();
      ComposeFrame(*display, window);
    }
    moment.Restore(*display);
    // The library may call a benchmark function several times while it settles the iteration
    // count, and the Scene survives between the calls, so the totals start again from zero.
    counter.pixels = 0;
    counter.draws = 0;
    counter.enabled = true;
    ComposeFrame(*display, window);
    counter.enabled = false;
    state.counters["sparks"] = static_cast<double>(LiveSparks(*display));
    state.counters["draws"] = static_cast<double>(counter.draws);
    state.counters["px/frame"] = static_cast<double>(counter.pixels);
    // The library multiplies this value by the iterations and divides by the time: 8 million
    // pixels in frames of 4 ms give 2e9 px/s.
    state.counters["px/s"] =
        benchmark::Counter(static_cast<double>(counter.pixels), benchmark::Counter::kIsIterationInvariantRate);
  }

  test::StillClock clock;
  test::QuietMessages messages;
  test::NoQuit quit;
  test::DiscardWindow window{kWidth, kHeight};
  // Declared before the factories and the display, so it is destroyed after them; their wrappers
  // hold references to it.
  CoverageCounter counter;
  std::unique_ptr<gfx::DriverFactory> software;
  std::unique_ptr<CountingFactory> counting;
  std::unique_ptr<Display> display;
  Moment moment;
};


// One scene per thread count, made when first measured.
Scene& SceneFor(const SettingsRecord& settings, int32_t threads, int32_t sparks, Scene** slot) {
  // The slot is a static of the caller, so the up to 3000 simulated frames are spent once rather
  // than at each call by the library. Settings and sparks matter only while the slot is empty. A
  // scene whose set-up failed is kept as well, and Measure reports it.
  if (*slot == nullptr) {
    *slot = new Scene(settings, 1234, threads);
    if ((*slot)->Ready()) (*slot)->RunUntil(sparks, 450, 3000);
  }
  return **slot;
}

void ComposeFrameStartValues(benchmark::State& state) {
  // Indexed by the thread count itself, hence the one extra place.
  static Scene* scenes[gfx::kMaxThreads + 1] = {};
  const auto threads = static_cast<int32_t>(state.range(0));
  SceneFor(SettingsRecord{}, threads, 1200, &scenes[threads]).Measure(state);
}
BENCHMARK(ComposeFrameStartValues)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void ComposeFrameHeavyStorm(benchmark::State& state) {
  static Scene* scenes[gfx::kMaxThreads + 1] = {};
  const auto threads = static_cast<int32_t>(state.range(0));
  SceneFor(test::HeavyStormSettings(), threads, 3800, &scenes[threads]).Measure(state);
}
BENCHMARK(ComposeFrameHeavyStorm)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The heavy storm on 4 threads by the rows of a band, to choose the default.
void ComposeFrameBandRows(benchmark::State& state) {
  static Scene* scenes[8] = {};
  const auto rows = static_cast<int32_t>(state.range(0));
  // The trailing zero bits number the powers of two: 4 rows use slot 2 and 128 rows use slot 7.
  // Values that are not powers of two could share a scene, as 12 would with 4, so the arguments
  // must stay powers of two.
  const int slot = std::countr_zero(static_cast<uint32_t>(rows)) & 7;
  if (scenes[slot] == nullptr) {
    scenes[slot] = new Scene(test::HeavyStormSettings(), 1234, 4, rows);
    if (scenes[slot]->Ready()) scenes[slot]->RunUntil(3800, 450, 3000);
  }
  scenes[slot]->Measure(state);
}
BENCHMARK(ComposeFrameBandRows)->ArgName("rows")->RangeMultiplier(2)->Range(4, 128)->Unit(benchmark::kMillisecond);

// ---- whole runs ----

// Frames 1 to 1500 of a run from set-up, each timed: the title card (ticks
// 1-390), the meter (to tick 1000) and the steady state after it. Reports
// the median, the 99th percentile and the largest per-frame time in ms.
// Arguments: threads, and the surface's height (1080 or 2160, 16:9).
class SequenceWindow final : public Window {
 public:
  // The size is chosen at run time, and ShowPixels discards the picture, so showing it in a window
  // adds nothing to a frame's time.
  SequenceWindow(int32_t w, int32_t h) : w_(w), h_(h) {}
  ClientRect GetClientRect() const override { return {0, 0, w_, h_}; }
  void ShowPixels(const uint32_t*, int32_t, int32_t, int32_t) override {}

 private:
  int32_t w_, h_;
};

void ComposeSequence(benchmark::State& state, const SettingsRecord& settings) {
  constexpr uint32_t kFrames = 1500;
  const auto threads = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  // 1080 gives 1920 and 2160 gives 3840, both without remainder.
  const int32_t width = height * 16 / 9;
  std::vector<double> times;
  times.reserve(kFrames);
  for (auto _ : state) {
    test::StillClock clock;
    test::QuietMessages messages;
    test::NoQuit quit;
    SequenceWindow window(width, height);
    gfx::SoftwareDriverOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    options.threads = threads;
    const auto drivers = gfx::CreateSoftwareDriverFactory(options);
    auto display = test::SetUpDisplay(*drivers, clock, messages, quit, window);
    if (!display->device) {
      state.SkipWithError("the display could not be set up");
      return;
    }
    display->settings = settings;
    display->params = ComputeEngineParams(settings);
    // The clock moves 30 units for each tick a frame simulates, so a FrameRate of 1 gives steps of
    // 60.
    const uint32_t interval = 30u * (display->params.FrameRate + 1u);
    times.clear();
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
      clock.now += interval;
      // Set-up and release stay outside these times, though the library's own time column includes
      // them.
      const auto start = std::chrono::steady_clock::now();
      ComposeFrame(*display, window);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ReleaseDevice(*display);
  }
  std::sort(times.begin(), times.end());
  // After sorting 1500 times these are the elements 750 and 1485, so 14 values lie above the 99th
  // percentile.
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[times.size() * 99 / 100];
  state.counters["max_ms"] = times.back();
}

void ComposeSequenceStartValues(benchmark::State& state) { ComposeSequence(state, SettingsRecord{}); }
void ComposeSequenceHeavyStorm(benchmark::State& state) { ComposeSequence(state, test::HeavyStormSettings()); }
// One iteration is already a run of 1500 frames; the fixed count keeps the library from repeating
// it to gain precision.
BENCHMARK(ComposeSequenceStartValues)
    ->ArgNames({"threads", "height"})
    ->ArgsProduct({{1, 2, 4, 8}, {1080, 2160}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ComposeSequenceHeavyStorm)
    ->ArgNames({"threads", "height"})
    ->ArgsProduct({{1, 2, 4, 8}, {1080, 2160}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
