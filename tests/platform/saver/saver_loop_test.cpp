// The screen-saver loop with a recording client on a fake window and clock:
// the order of the calls it makes to its client over a run, a restart and a
// resize, what it hands the client, and when the full screen's focus loss
// ends it. Then the keys the full-screen window finds down as it gets the
// keyboard.
#include "platform/saver/saver_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/saver/fake_host_window.h"
#include "platform/saver/sdl_window.h"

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
          window.ShowPixels(pixels.data(), 2, 2, 2);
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
  std::vector<uint32_t> pixels = std::vector<uint32_t>(4, 0);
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

// Window managers and compositors move the focus while they map a window:
// losing it ends the full screen only once a frame has been shown and the
// focus was held 250 ms on end, also where the ticks wrap. A key ends every
// run that goes on.
TEST(SaverLoopClient, FocusLossEndsTheFullScreenOnlyOnceTheFocusSettled) {
  const HostEvent gained{HostEventKind::FocusGained}, lost{HostEventKind::FocusLost};
  const HostEvent mapped{HostEventKind::Mapped}, unmapped{HostEventKind::Unmapped};
  const struct {
    const char* name;
    uint32_t start;
    bool startsUnmapped;  // no frame before it is mapped
    std::vector<std::pair<uint32_t, HostEvent>> events;  // ms after the start
    uint32_t endsAt;  // ms after the start
  } cases[] = {
      {"lost while mapping, before the first frame", 1000, true,
       {{5, gained}, {280, lost}, {300, mapped}, {310, gained}, {400, Key('a')}}, 400},
      {"lost 249 ms after the gain", 1000, false, {{5, gained}, {254, lost}, {400, Key('a')}}, 400},
      {"lost 250 ms after the gain", 1000, false, {{5, gained}, {255, lost}, {400, Key('a')}}, 255},
      {"a flurry while mapping, then held 300 ms", 1000, false,
       {{2, gained}, {10, lost}, {20, gained}, {25, unmapped}, {30, lost}, {40, gained}, {45, mapped},
        {260, lost}, {270, gained}, {570, lost}, {700, Key('a')}},
       570},
      {"the ticks wrap while it is held", 0xffffff00u, false, {{5, gained}, {300, lost}, {400, Key('a')}}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run;
    run.clock.now = c.start;
    std::vector<Scripted> script;
    for (const auto& [after, event] : c.events) script.push_back({c.start + after, event});
    FakeWindow window(run.clock, WindowKind::FullScreen, script);
    if (c.startsUnmapped) window.StartUnmapped();
    const SaverLoopResult result = RunSaverLoop(window, run.client, run.config);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(window.destroyedAt, static_cast<int64_t>(static_cast<uint32_t>(c.start + c.endsAt)));
    EXPECT_FALSE(window.stuck);
  }
}

// With Shift (50) and Return (36) down as the window got the keyboard, and
// the first byte of the key map left as it was: which X key presses are new.
// Without detectable autorepeat the server repeats a key as a release and a
// press of the same time.
TEST(HeldKeys, OnlyAPressAfterTheKeyWasUpIsNew) {
  struct Step {
    bool press;
    uint32_t keycode, time;
    bool isNew;  // of a press
  };
  const struct {
    const char* name;
    bool pairedRepeats;
    std::vector<Step> steps;
  } cases[] = {
      {"a held key repeats", false, {{true, 36, 100, false}, {true, 36, 140, false}}},
      {"a held key repeats in pairs", true,
       {{false, 36, 100, false}, {true, 36, 100, false}, {false, 36, 140, false}, {true, 36, 140, false}}},
      {"a held key released, then pressed", true, {{false, 50, 100, false}, {true, 50, 101, true}}},
      {"detectable autorepeat: pressed in the release's millisecond", false,
       {{false, 50, 100, false}, {true, 50, 100, true}}},
      {"another key's press, also in a held key's release's millisecond", true,
       {{true, 38, 90, true}, {false, 36, 100, false}, {true, 38, 100, true}, {true, 36, 101, true}}},
      {"the input method's composed press (keycode 0)", false, {{true, 0, 100, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char keys[32] = {};
    keys[0] = static_cast<char>(0xff);
    keys[36 / 8] |= static_cast<char>(1 << (36 % 8));
    keys[50 / 8] |= static_cast<char>(1 << (50 % 8));
    HeldKeys held;
    HoldKeys(held, keys);
    held.pairedRepeats = c.pairedRepeats;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.press) {
        EXPECT_EQ(IsNewPress(held, step.keycode, step.time), step.isNew) << "step " << i;
      } else {
        ReleaseKey(held, step.keycode, step.time);
      }
    }
  }
}

}  // namespace
}  // namespace lv
