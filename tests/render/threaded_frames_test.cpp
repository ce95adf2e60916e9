// The threaded software device draws every frame exactly as the serial one:
// whole headless runs at several sizes and thread counts give the same
// presented pixels and the same trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/device/software_driver.h"
#include "platform/device/trace_driver.h"
#include "platform/gdi/fonts.h"
#include "render/display.h"
#include "render/quiet_services.h"
#include "render/headless_run.h"

namespace lv {
namespace {

namespace fs = std::filesystem;




// Keeps a digest of every presented frame.
class DigestWindow final : public Window {
 public:
  DigestWindow(int32_t width, int32_t height) : width_(width), height_(height) {}
  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }
  // The pitch counts pixels, not bytes, because it advances a uint32_t pointer. Only a digest is
  // kept: one 3840 x 2160 frame is about 33 MB, and a run presents up to 160 of them.
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    // Four interleaved FNV-1a lanes over the pixels, then the lanes and size.
    uint64_t lane[4] = {1469598103934665603ull, 2, 3, 4};
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      int32_t x = 0;
      // Eight pixels are 32 bytes, one 64-bit word for each lane; memcpy reads them without
      // alignment or aliasing trouble.
      for (; x + 8 <= width; x += 8) {
        uint64_t w[4];
        std::memcpy(w, row + x, sizeof w);
        for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ w[k]) * 1099511628211ull;
      }
      // The remaining width % 8 pixels go into lane 0 one at a time: one per row at width 321,
      // none at 152, and the whole image at width 1.
      for (; x < width; ++x) lane[0] = (lane[0] ^ row[x]) * 1099511628211ull;
    }
    uint64_t h = (static_cast<uint64_t>(width) << 32) ^ static_cast<uint64_t>(height);
    for (const uint64_t l : lane) h = (h ^ l) * 1099511628211ull;
    frames.push_back(h);
  }
  std::vector<uint64_t> frames;

 private:
  int32_t width_, height_;
};

struct ComposedRun {
  std::vector<uint64_t> frames;
  std::string trace;  // of the last frame
};

// Runs one storm from its settings directory and returns a digest of every frame plus the trace of
// the last. The driver factories, recorder and window are declared before the display, so they are
// destroyed after it.
ComposedRun Compose(const std::string& settingsDir, int32_t width, int32_t height, uint32_t frames, int32_t threads) {
  test::StillClock clock;
  test::QuietMessages messages;
  test::NoQuit quit;
  gfx::SoftwareDriverOptions software;
  software.screenWidth = width;
  software.screenHeight = height;
  software.threads = threads;
  const auto drivers = gfx::CreateSoftwareDriverFactory(software);
  gfx::TraceRecorder recorder;
  const auto traced = gfx::CreateTraceDriverFactory(*drivers, recorder);
  DigestWindow window(width, height);
  auto display = test::SetUpDisplay(*traced, clock, messages, quit, window, settingsDir);
  ReadDisplaySettings(*display);
  EXPECT_FALSE(quit.posted);
  // The clock moves 30 x (FrameRate + 1) before each frame, 90 for a FrameRate of 2. The caller
  // asserts that every ComposeFrame call presented exactly one frame.
  const uint32_t interval = 30u * (display->params.FrameRate + 1u);
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    clock.now += interval;
    if (frame == frames) recorder.BeginFrame(frame);
    ComposeFrame(*display, window);
  }
  // Stopping before the release keeps anything the device does while shutting down out of the
  // trace.
  recorder.Stop();
  ReleaseDevice(*display);
  return {std::move(window.frames), recorder.Text()};
}


struct SceneCase {
  const char* scene;
  int32_t width, height;
  uint32_t frames;
};

// Runs each case once with one thread as the reference, then with 2, 3 and 8. The first differing
// frame ends the whole helper, so later cases are not run after a mismatch.
void ExpectSameAtEveryThreadCount(const std::vector<SceneCase>& cases) {
  const test::StormSettingsDirs dirs("threads");
  for (const SceneCase& c : cases) {
    const std::string dir = (dirs.root / c.scene).string();
    const ComposedRun serial = Compose(dir, c.width, c.height, c.frames, 1);
    ASSERT_EQ(serial.frames.size(), c.frames);
    for (const int32_t threads : {2, 3, 8}) {
      const ComposedRun threaded = Compose(dir, c.width, c.height, c.frames, threads);
      SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                   std::to_string(threads) + " threads");
      ASSERT_EQ(threaded.frames.size(), serial.frames.size());
      for (size_t f = 0; f < serial.frames.size(); ++f) {
        ASSERT_EQ(threaded.frames[f], serial.frames[f]) << "frame " << f + 1;
      }
      EXPECT_EQ(threaded.trace, serial.trace);
    }
  }
}

// Every frame starts with the fade; the title card shows until tick 390 and
// slides away from tick 300; the first bursts come near tick 150. The heavy
// storm runs three ticks a frame.
TEST(ThreadedDevice, SmallSurfacesAtEveryThreadCount) {
  // The frame counts reach past those events: 400 frames outlast the title card's end at tick 390,
  // and 140 heavy frames cover 420 ticks. A 1 x 1 surface has fewer rows than any of the threaded
  // runs has threads.
  ExpectSameAtEveryThreadCount({{"start", 1, 1, 170},
                                {"start", 152, 112, 170},
                                {"start", 321, 181, 400},
                                {"heavy", 1, 1, 60},
                                {"heavy", 152, 112, 80},
                                {"heavy", 321, 181, 140}});
}

TEST(ThreadedDevice, ScreenSizesAtEveryThreadCount) {
  // Large frames are kept to about the first bursts: 52 heavy frames make 156 ticks, just past
  // tick 150.
  ExpectSameAtEveryThreadCount({{"start", 1920, 1080, 170},
                                {"start", 3840, 2160, 160},
                                {"heavy", 1920, 1080, 52},
                                {"heavy", 3840, 2160, 52}});
}

// A file that cannot be opened yields an empty string rather than an error, so callers must check
// for emptiness.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The headless run passes its thread count to the device: its files are
// byte for byte those of the serial run.
TEST(ThreadedDevice, HeadlessFilesDoNotDependOnTheThreadCount) {
  const test::StormSettingsDirs dirs("threads");
  std::vector<std::string> files[2];
  for (int i = 0; i < 2; ++i) {
    HeadlessOptions options;
    options.frames = 60;
    options.width = 321;
    options.height = 181;
    options.settingsDir = (dirs.root / "heavy").string();
    options.threads = i == 0 ? 1 : 3;
    // Each run writes to its own directory, so the second cannot overwrite or borrow the first
    // one's files.
    const fs::path out = dirs.root / ("out" + std::to_string(i));
    options.pngDir = (out / "png").string();
    options.traceFile = (out / "trace.txt").string();
    options.stateFile = (out / "state.txt").string();
    fs::create_directories(out);
    ASSERT_EQ(RunHeadless(options), 0);
    files[i].push_back(ReadFile(options.traceFile));
    files[i].push_back(ReadFile(options.stateFile));
    for (uint32_t f = 1; f <= options.frames; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06u.png", f);
      files[i].push_back(ReadFile(fs::path(options.pngDir) / name));
    }
  }
  ASSERT_EQ(files[0].size(), files[1].size());
  for (size_t k = 0; k < files[0].size(); ++k) {
    // Without this check, a file absent from both runs would compare equal. Index 0 is the trace,
    // 1 the state, and k from 2 on is frame k - 1.
    EXPECT_FALSE(files[0][k].empty()) << "file " << k;
    // Comparing to a bool keeps a failure from printing whole binary files.
    EXPECT_EQ(files[0][k] == files[1][k], true) << "file " << k;
  }
}

}  // namespace
}  // namespace lv
