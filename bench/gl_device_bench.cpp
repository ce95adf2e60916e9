// ComposeFrame on the GL device beside the software device, in one run:
// the start values and the heavy storm, at 1920 x 1080 and 3840 x 2160,
// from a saved moment of a run. Presentation reads the frame back, which
// waits for GL to finish it, so every iteration is a whole frame. On a CPU
// renderer (llvmpipe) this measures Mesa's rasteriser and our overhead; the
// cpu_ms counter is the CPU time of the composing thread alone (the
// software device's and llvmpipe's own threads are not in it).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <string>

#include "platform/device/gl_driver.h"
#include "platform/device/software_driver.h"
#include "platform/gdi/fonts.h"
#include "render/display.h"
#include "render/quiet_services.h"
#include "sparks/spark_motion.h"

namespace {

using namespace lv;





double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}


int32_t LiveSparks(const Display& d) {
  int32_t live = 0;
  for (const Spark& s : d.sparkPool.sparks) live += s.kind >= 0 ? 1 : 0;
  return live;
}

// One display on one device at one size, run up to a moment with many
// sparks; every iteration composes from that moment again.
struct DeviceScene {
  DeviceScene(bool gl, const SettingsRecord& settings, int32_t width, int32_t height) : window(width, height) {
    clock.now = 1234;
    if (gl) {
      gfx::GlDriverOptions options;
      options.screenWidth = width;
      options.screenHeight = height;
      options.api = gfx::GlApiFromEnvironment();
      drivers = gfx::CreateGlDriverFactory(options, &note);
    } else {
      gfx::SoftwareDriverOptions options;
      options.screenWidth = width;
      options.screenHeight = height;
      options.threads = 0;
      drivers = gfx::CreateSoftwareDriverFactory(options);
      note = "software, " + std::to_string(gfx::DrawingThreadCount(0)) + " threads";
    }
    display = test::SetUpDisplay(*drivers, clock, messages, quit, window);
    display->settings = settings;
    display->params = ComputeEngineParams(settings);
    if (!display->device) return;
    Display& d = *display;
    const int32_t sparks = settings.Quality == 5 ? 3800 : 1200;
    for (uint32_t frame = 0; frame < 3000; ++frame) {
      ScheduleLaunch(d.shellTable, d.random, d.params);
      UpdateCamera(d.camera, d.random);
      for (uint32_t tick = 0; tick <= d.params.FrameRate; ++tick) {
        UpdateShells(d.shellTable, d.sparkPool, d.random, d.params);
        UpdateSparks(d.sparkPool, d.random, d.params);
        ++d.SimulationTicks;
      }
      if (frame + 1 >= 450 && LiveSparks(d) >= sparks) break;
    }
    ComposeFrame(d, window);
    random = d.random;
    shells = d.shellTable;
    pool = d.sparkPool;
    camera = d.camera;
    ticks = d.SimulationTicks;
  }
  ~DeviceScene() {
    if (display) ReleaseDevice(*display);
  }

  void Restore() {
    display->random = random;
    display->shellTable = shells;
    display->sparkPool = pool;
    display->camera = camera;
    display->SimulationTicks = ticks;
  }

  test::StillClock clock;
  test::QuietMessages messages;
  test::NoQuit quit;
  test::DiscardWindow window;
  std::string note;
  std::unique_ptr<gfx::DriverFactory> drivers;
  std::unique_ptr<Display> display;
  RandomSource random;
  ShellTable shells;
  SparkPool pool;
  Camera camera;
  uint32_t ticks = 0;
};

// Arguments: device (0 software, 1 GL), scene (0 start values, 1 heavy
// storm), height (1080 or 2160, 16:9). One GL context at a time: each
// scene goes before the next is made.
void ComposeFrameOnDevice(benchmark::State& state) {
  const bool gl = state.range(0) == 1;
  const bool heavy = state.range(1) == 1;
  const auto height = static_cast<int32_t>(state.range(2));
  DeviceScene scene(gl, heavy ? test::HeavyStormSettings() : SettingsRecord{}, height * 16 / 9, height);
  if (!scene.display->device) {
    state.SkipWithError(("no device: " + scene.note).c_str());
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Restore();
    state.ResumeTiming();
    const double before = ThreadCpuMs();
    ComposeFrame(*scene.display, scene.window);
    cpu += ThreadCpuMs() - before;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["sparks"] = static_cast<double>(LiveSparks(*scene.display));
  state.SetLabel(scene.note);
}
BENCHMARK(ComposeFrameOnDevice)
    ->ArgNames({"gl", "heavy", "height"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1080, 2160}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
