// The screen-saver loop with a recording client on a fake window and clock:
// the order of the calls it makes to its client over a run, a restart and a
// resize, and what it hands the client.
#include "platform/saver/saver_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/saver/fake_host_window.h"

namespace lv {
namespace {

using testing::FakeClock;
using testing::FakeMessages;
using testing::FakeWindow;
using testing::Scripted;

// Writes every call as a word; starts the timer on Create and passes input
// to the default procedure, as a display would.
class RecordingClient final : public SaverClient {
 public:
  void Begin(const SaverClientServices& s) override {
    services = s;
    calls.push_back("begin");
    allServices = allServices && s.clock && s.quit && s.timer && s.defaultProc && s.messages && s.drivers;
  }
  int32_t WindowProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) override {
    switch (message) {
      case SaverMessage::Create: {
        const ClientRect r = window.GetClientRect();
        timing.clientWidth = r.right - r.left;
        timing.clientHeight = r.bottom - r.top;
        services.timer->StartTimer(kFrameTimerId, kFrameTimerPeriodMs);
        calls.push_back("create");
        break;
      }
      case SaverMessage::Timer:
        if (services.clock->TickCount() - timing.lastFrameStart >= timing.frameIntervalMs) {
          timing.lastFrameStart = services.clock->TickCount();
          ++frames;
        }
        break;
      case SaverMessage::Destroy:
        services.timer->StopTimer(kFrameTimerId);
        calls.push_back("destroy");
        break;
      default:
        calls.push_back("input");
        services.defaultProc->DefScreenSaverProc(window, message, wparam, lparam);
        break;
    }
    return 0;
  }
  void ReleaseSurfaces() override { calls.push_back("release"); }
  void RemakeSurfaces(gfx::DriverFactory* drivers, Window& window) override {
    calls.push_back(drivers != nullptr ? "remake" : "remake without drivers");
    const ClientRect r = window.GetClientRect();
    timing.clientWidth = r.right - r.left;
    timing.clientHeight = r.bottom - r.top;
  }
  SaverClientTiming Timing() const override { return timing; }
  std::string SetUpWarning() const override { return warning; }
  uint32_t End() override {
    calls.push_back("end");
    return 1234;
  }

  SaverClientServices services;
  SaverClientTiming timing{0, 0, 0, 30};
  std::vector<std::string> calls;
  std::string warning;
  bool allServices = true;
  int frames = 0;
};

struct ClientRun {
  FakeClock clock;
  FakeMessages messages;
  SaverLoopConfig config;
  RecordingClient client;
  ClientRun() {
    clock.now = 1000;
    config.clock = &clock;
    config.messages = &messages;
  }
};

HostEvent Key(uint64_t code) { return {HostEventKind::KeyDown, code}; }

TEST(SaverLoopClient, ARunBeginsCreatesRunsFramesAndEndsOnce) {
  ClientRun run;
  run.client.warning = "no font";
  FakeWindow window(run.clock, WindowKind::Desktop, {{1100, Key('x')}, {1301, Key('q')}});
  ::testing::internal::CaptureStderr();
  const SaverLoopResult result = RunSaverLoop(window, run.client, run.config);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(run.client.calls, (std::vector<std::string>{"begin", "create", "input", "input", "destroy", "end"}));
  EXPECT_TRUE(run.client.allServices);
  EXPECT_EQ(result.simulationTicks, 1234u);
  EXPECT_EQ(window.destroyedAt, 1301);
  // A frame every 30 ms from the first timer message, at 1001, to the last
  // before the q: 1001, 1031 ... 1271.
  EXPECT_EQ(run.client.frames, 10);
  EXPECT_EQ(err, "lumivanta: no font\n");
}

TEST(SaverLoopClient, ARestartEndsTheRunBeforeTheNextBegins) {
  ClientRun run;
  int restarts = 1;
  run.config.takeSignals = [&](int& end, bool& restart) {
    end = 0;
    restart = run.clock.now >= 1050 && restarts > 0;
    if (restart) --restarts;
  };
  FakeWindow window(run.clock, WindowKind::Foreign, {{1200, {HostEventKind::Gone}}});
  RunSaverLoop(window, run.client, run.config);
  EXPECT_EQ(run.client.calls,
            (std::vector<std::string>{"begin", "create", "destroy", "end", "begin", "create", "destroy", "end"}));
  EXPECT_EQ(window.prepared, 2);
}

// Only a size other than the one the client set up for remakes its surfaces,
// from new drivers.
TEST(SaverLoopClient, AResizeToANewSizeReleasesThenRemakes) {
  ClientRun run;
  FakeWindow window(run.clock, WindowKind::Foreign,
                    {{1100, {HostEventKind::Resized, 0, 64, 48}},
                     {1200, {HostEventKind::Resized, 0, 80, 40}},
                     {1300, {HostEventKind::Gone}}});
  RunSaverLoop(window, run.client, run.config);
  EXPECT_EQ(run.client.calls, (std::vector<std::string>{"begin", "create", "release", "remake", "destroy", "end"}));
  EXPECT_EQ(run.client.timing.clientWidth, 80);
}

}  // namespace
}  // namespace lv
