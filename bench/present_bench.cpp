// Presenting one 1920 x 1080 frame into a window of the X server in $DISPLAY
// (an Xvfb of at least that size: Xvfb :9 -screen 0 1920x1080x24), through a
// shared XImage (copied into it, or composed in it as lent) and through
// XPutImage. Each iteration ends when the server has finished with the
// picture, so the time is the whole presentation, the server's part included;
// server_ms is the CPU time the server spent per frame (a local server, found
// through the socket's peer). Registered only when DISPLAY is set.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include "platform/saver/output_layout.h"
#include "platform/saver/wayland_show.h"
#include "platform/saver/x_image_presenter.h"

namespace {

using lv::x11::ImagePresenter;
using lv::x11::PresentPath;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Nanoseconds the process has run on a CPU, -1 when unknown.
int64_t CpuNanoseconds(pid_t pid) {
  if (pid <= 0) return -1;
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  if (!file) return -1;
  long long ns = -1;
  if (std::fscanf(file, "%lld", &ns) != 1) ns = -1;
  std::fclose(file);
  return ns;
}

pid_t ServerPid(::Display* display) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return -1;
  return peer.pid;
}

// One connection for the whole run: a server without -noreset would reset
// between benchmarks when its last client left.
::Display* g_display = nullptr;

enum class Way {
  SharedMemory,  // copied into the shared image
  Lent,          // composed in the lent shared image: no copy
  PutImage,
};

void Present(benchmark::State& state, Way way) {
  const bool sharedMemory = way != Way::PutImage;
  ::Display* display = g_display;
  if (!display) {
    state.SkipWithError("cannot open the X display");
    return;
  }
  const int screen = DefaultScreen(display);
  if (DisplayWidth(display, screen) < kWidth || DisplayHeight(display, screen) < kHeight) {
    state.SkipWithError("the screen is smaller than 1920x1080");
    return;
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  const ::Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                        CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  XSync(display, False);

  std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  {
    ImagePresenter presenter(display, window, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             sharedMemory);
    const PresentPath wanted = sharedMemory ? PresentPath::SharedMemory : PresentPath::PutImage;
    if (presenter.Path() != wanted) {
      state.SkipWithError(sharedMemory ? "no MIT-SHM on a local connection" : "the visual takes no XRGB pixels");
    } else {
      const pid_t server = ServerPid(display);
      const uint32_t* source = frame.data();
      int32_t pitch = kWidth;
      if (way == Way::Lent) {
        uint32_t* lent = presenter.LendPixels(kWidth, kHeight, pitch);
        for (int32_t y = 0; lent && y < kHeight; ++y) {
          std::copy_n(frame.data() + static_cast<size_t>(y) * kWidth, kWidth, lent + static_cast<size_t>(y) * pitch);
        }
        source = lent;
      }
      if (source) {
        const int64_t serverBefore = CpuNanoseconds(server);
        for (auto _ : state) {
          if (way == Way::Lent) presenter.LendPixels(kWidth, kHeight, pitch);  // as before composing the next
          presenter.Show(source, pitch, kWidth, kHeight);
          presenter.Finish();
        }
        const int64_t serverAfter = CpuNanoseconds(server);
        if (serverBefore >= 0 && serverAfter >= 0 && state.iterations() > 0) {
          state.counters["server_ms"] = static_cast<double>(serverAfter - serverBefore) / 1e6 /
                                        static_cast<double>(state.iterations());
        }
        if (presenter.Path() != wanted) state.SkipWithError("the server refused the shared segment");
        state.SetItemsProcessed(state.iterations());
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * sizeof(uint32_t)));
      } else {
        state.SkipWithError("the shared image cannot be lent");
      }
    }
  }
  XDestroyWindow(display, window);
  XSync(display, False);
}

const bool g_registered = [] {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  g_display = XOpenDisplay(nullptr);
  benchmark::RegisterBenchmark("Present/1920x1080/SharedMemory", Present, Way::SharedMemory)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Present/1920x1080/SharedMemoryLent", Present, Way::Lent)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Present/1920x1080/PutImage", Present, Way::PutImage)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

// The Wayland presentation's own work on a frame: copying the scene into an
// output's shared-memory buffer as it is, or reduced by 2 for an output of
// half the scene's scale. (The compositor's part is measured live by
// bench/live_wayland.sh.)
namespace {

void PresentWaylandPart(benchmark::State& state) {
  const int32_t factor = static_cast<int32_t>(state.range(0));
  std::vector<uint32_t> scene(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < scene.size(); ++i) scene[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  const lv::OutputPart part{0, 0, kWidth, kHeight, kWidth / factor, kHeight / factor};
  std::vector<uint32_t> buffer(static_cast<size_t>(part.bufferWidth) * part.bufferHeight);
  for (auto _ : state) {
    lv::CopyOutputPart(scene.data(), kWidth, kWidth, kHeight, part, buffer.data(), part.bufferWidth);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scene.size() * sizeof(uint32_t)));
}
BENCHMARK(PresentWaylandPart)->Name("PresentWayland/1920x1080/Copy")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PresentWaylandPart)->Name("PresentWayland/1920x1080/HalfScale")->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

// Presenting one frame on a Wayland compositor (WAYLAND_DISPLAY, one output
// of 1920 x 1080): copied into a buffer of the output's ring, or composed in
// the buffer the show lends. Each iteration ends when the compositor has
// shown the picture (its frame callback is back); compositor_ms is its CPU
// time per frame. Registered only when WAYLAND_DISPLAY is set.
namespace {

void PresentWayland(benchmark::State& state, bool lent) {
  std::string error;
  const std::unique_ptr<lv::WaylandShow> show = lv::WaylandShow::Create(lv::WaylandLayer::Overlay, &error);
  if (!show) {
    state.SkipWithError(error.c_str());
    return;
  }
  const lv::ClientRect rect = show->GetClientRect();
  if (rect.right != kWidth || rect.bottom != kHeight) {
    state.SkipWithError("the compositor's layout is not one output of 1920x1080");
    return;
  }
  std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  int32_t pitch = kWidth;
  const uint32_t* source = frame.data();
  if (lent) {
    uint32_t* buffer = show->LendPixels(kWidth, kHeight, pitch);
    if (!buffer) {
      state.SkipWithError("the show lends no buffer");
      return;
    }
    for (int32_t y = 0; y < kHeight; ++y) {
      std::copy_n(frame.data() + static_cast<size_t>(y) * kWidth, kWidth, buffer + static_cast<size_t>(y) * pitch);
    }
    source = buffer;
  }
  const pid_t compositor = show->CompositorPid();
  const int64_t before = CpuNanoseconds(compositor);
  for (auto _ : state) {
    if (lent) show->LendPixels(kWidth, kHeight, pitch);  // as before composing the next
    show->ShowPixels(source, pitch, kWidth, kHeight);
    show->WaitShown(100);
  }
  const int64_t after = CpuNanoseconds(compositor);
  if (before >= 0 && after >= 0 && state.iterations() > 0) {
    state.counters["compositor_ms"] = static_cast<double>(after - before) / 1e6 / static_cast<double>(state.iterations());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * sizeof(uint32_t)));
}

const bool g_waylandRegistered = [] {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  benchmark::RegisterBenchmark("PresentWayland/1920x1080/Copied", PresentWayland, false)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PresentWayland/1920x1080/Lent", PresentWayland, true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
