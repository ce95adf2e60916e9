// The host's message loop with the real display as its client, on a fake
// window and clock:
// what ends a display for each kind of window, no frame after a failed
// set-up, no frames while unmapped, a resize that keeps the run, SIGUSR1 as a
// new set-up.
#include "platform/saver/saver_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/display_client.h"
#include "platform/gdi/fonts.h"
#include "platform/saver/fake_host_window.h"

namespace lv {
namespace {

using testing::FakeClock;
using testing::FakeMessages;
using testing::FakeWindow;
using testing::Presented;
using testing::Scripted;

// config points at clock and messages inside the same object, so a LoopRun must stay where it was
// built: a copy would still use the first one's clock and messages. Tests change config and
// display between construction and Go.
struct LoopRun {
  FakeClock clock;
  FakeMessages messages;
  SaverLoopConfig config;
  DisplayClientConfig display;
  LoopRun() {
    clock.now = 1000;
    config.clock = &clock;
    config.messages = &messages;
    // No settings file is found here, so these runs don't depend on the machine. A test that needs
    // a certain FrameRate puts its own directory here before Go.
    display.settingsDir = "/nonexistent/lumivanta-test";
    display.openFont = gdi::OpenFont;
  }
  // Builds a new client from display as it stands at the call, so later changes to display have no
  // effect on the run. The client is gone on return; what happened is read from the window, the
  // messages and the clock.
  SaverLoopResult Go(FakeWindow& window) {
    DisplayClient client(display);
    return RunSaverLoop(window, client, config);
  }
};

constexpr uint32_t kStart = 1000;
constexpr uint32_t kGuard = kStart + 700;  // ends every run that nothing else ends

// Each case ends either at its last event or at the guard, and destroyedAt tells which. The key
// case sends events at 1200 and 1210 and must end at 1210; the side button at 1200 must leave the
// display running until 1700.
TEST(SaverLoop, WhatEndsTheDisplayForEachKindOfWindow) {
  const struct {
    const char* name;
    WindowKind kind;
    std::vector<HostEvent> events;  // delivered gapMs apart from kStart + 200
    bool ends;                      // whether the last of them ends the display
    // The gap decides the two focus cases: focus gained at 1200 and lost at 1460 ends the display,
    // while a loss at 1210, just after the gain, is ignored.
    uint32_t gapMs = 10;
  } cases[] = {
      {"full screen: mouse moves", WindowKind::FullScreen,
       {{HostEventKind::MouseMove}, {HostEventKind::MouseMove}, {HostEventKind::MouseMove}}, false},
      {"full screen: key", WindowKind::FullScreen, {{HostEventKind::MouseMove}, {HostEventKind::KeyDown, 'a'}}, true},
      {"full screen: left button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 1}}, true},
      {"full screen: middle button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 2}}, true},
      {"full screen: right button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 3}}, true},
      {"full screen: side button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 8}}, false},
      {"full screen: focus lost", WindowKind::FullScreen,
       {{HostEventKind::FocusGained}, {HostEventKind::FocusLost}}, true, 260},
      {"full screen: focus lost while being mapped", WindowKind::FullScreen,
       {{HostEventKind::FocusGained}, {HostEventKind::FocusLost}}, false},
      {"full screen: focus lost that it never had", WindowKind::FullScreen, {{HostEventKind::FocusLost}}, false},
      {"full screen: close", WindowKind::FullScreen, {{HostEventKind::CloseRequest}}, true},
      {"desktop: q", WindowKind::Desktop, {{HostEventKind::KeyDown, 'q'}}, true},
      {"desktop: Escape", WindowKind::Desktop, {{HostEventKind::KeyDown, kKeyEscape}}, true},
      {"desktop: close button", WindowKind::Desktop, {{HostEventKind::CloseRequest}}, true},
      {"desktop: other key", WindowKind::Desktop, {{HostEventKind::KeyDown, 'a'}}, false},
      {"desktop: button", WindowKind::Desktop, {{HostEventKind::ButtonDown, 1}}, false},
      {"foreign: input", WindowKind::Foreign,
       {{HostEventKind::KeyDown, 'q'}, {HostEventKind::ButtonDown, 1}, {HostEventKind::FocusGained},
        {HostEventKind::FocusLost}, {HostEventKind::MouseMove}},
       false},
      {"foreign: window gone", WindowKind::Foreign, {{HostEventKind::Gone}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Scripted> script;
    uint32_t at = kStart + 200;
    for (const HostEvent& e : c.events) {
      script.push_back({at, e});
      at += c.gapMs;
    }
    // The loop has moved at one gap past the last event, so this steps back: two events 10 ms
    // apart leave at = 1220 and lastAt = 1210. It needs at least one event in the case.
    const uint32_t lastAt = at - c.gapMs;
    // The latest case event is at 1460, so the guard at 1700 stays last in the script. Gone ends
    // every kind of window, which the foreign window's last case relies on too.
    script.push_back({kGuard, {HostEventKind::Gone}});
    LoopRun run;
    FakeWindow window(run.clock, c.kind, script);
    const SaverLoopResult result = run.Go(window);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.endSignal, 0);
    EXPECT_EQ(window.destroyedAt, static_cast<int64_t>(c.ends ? lastAt : kGuard));
    // Frames all along, none after the window went away.
    ASSERT_FALSE(window.presented.empty());
    EXPECT_LE(window.presented.back().at, static_cast<uint32_t>(window.destroyedAt));
    // One frame per 30 ms, less two for the start and the end. A run to 1700 needs 700 / 30 - 2 =
    // 21 frames, one to 1200 needs 200 / 30 - 2 = 4.
    EXPECT_GE(window.presented.size(), (window.destroyedAt - kStart) / 30 - 2);
    EXPECT_TRUE(run.messages.shown.empty());
  }
}

TEST(SaverLoop, AFailedSetUpShowsItsMessageAndComposesNoFrame) {
  const struct {
    gfx::FailPoint failAt;
    // A failed sprite texture ends the display without a message, unlike the other three failures.
    // The exit code is 0 in each case, so the message is what tells them apart.
    size_t messages;
  } cases[] = {{gfx::FailPoint::CreateDriver, 1},
               {gfx::FailPoint::CreateRenderSurface, 1},
               {gfx::FailPoint::CreateSpriteTexture, 0},
               {gfx::FailPoint::CreateDevice, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failAt));
    LoopRun run;
    run.config.failAt = c.failAt;
    int running = 0;
    run.config.onRunning = [&running] { ++running; };
    FakeWindow window(run.clock, WindowKind::FullScreen, {{kGuard, {HostEventKind::Gone}}});
    const SaverLoopResult result = run.Go(window);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(window.presented.empty());
    EXPECT_EQ(run.messages.shown.size(), c.messages);
    EXPECT_EQ(running, 0);  // the display never ran
    // The quit request ended the loop at once, before any timer message.
    EXPECT_EQ(run.clock.now, kStart);
  }
}

// The sizes point to two separate bounds: 8192 x 8193 is one row more than 67,108,864 pixels,
// while 16385 x 1 has few pixels but a long side. INT32_MAX squared does not fit in 32 bits, so a
// size check that multiplies in 32 bits could let it through.
TEST(SaverLoop, AWindowOverTheSurfaceLimitGetsTheOutOfMemoryMessage) {
  const struct {
    int32_t width, height;
    bool byResize;  // the size comes in a resize after a good start
  } cases[] = {{16384, 16384, false}, {8192, 8193, false}, {16385, 1, false},
               {INT32_MAX, INT32_MAX, false}, {16384, 16384, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.byResize ? " by resize" : ""));
    LoopRun run;
    std::vector<Scripted> script;
    // The 0 fills the field that holds the key or button in other events; width and height come
    // after it.
    if (c.byResize) script.push_back({kStart + 100, {HostEventKind::Resized, 0, c.width, c.height}});
    script.push_back({kGuard, {HostEventKind::Gone}});
    FakeWindow window(run.clock, WindowKind::Foreign, script);
    if (!c.byResize) {
      window.width = c.width;
      window.height = c.height;
    }
    run.Go(window);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(run.messages.shown.size(), 1u);
    EXPECT_EQ(run.messages.shown[0], "Q-LV2: 画像を保管しておくメモリないってさ");
    // Only the resize case had a good start, so only it has frames from before the message.
    EXPECT_EQ(window.presented.empty(), !c.byResize);
    // The run stops at the failure itself, at 1100 for the resize and at 1000 otherwise, and does
    // not go on to the guard at 1700.
    EXPECT_LE(run.clock.now, c.byResize ? kStart + 100 : kStart);
  }
}

TEST(SaverLoop, NoFramesWhileUnmappedAndTheLoopSleepsOnEvents) {
  LoopRun run;
  FakeWindow window(run.clock, WindowKind::Foreign,
                    {{kStart + 100, {HostEventKind::Unmapped}},
                     {kStart + 50000, {HostEventKind::Mapped}},
                     {kStart + 50300, {HostEventKind::Gone}}});
  run.Go(window);
  EXPECT_FALSE(window.stuck);
  EXPECT_GE(window.unlimitedWaits, 1);
  size_t before = 0, after = 0;
  for (const Presented& p : window.presented) {
    // Both bounds are inclusive, since a frame may fall on the same tick as the event that unmaps
    // or maps the window.
    EXPECT_TRUE(p.at <= kStart + 100 || p.at >= kStart + 50000) << p.at;
    (p.at <= kStart + 100 ? before : after) += 1;
  }
  // At about 30 ms a frame, the 100 ms before the unmapping hold some three frames and the 300 ms
  // after the mapping some ten, so both bounds leave room.
  EXPECT_GE(before, 2u);
  EXPECT_GE(after, 5u);
}

TEST(SaverLoop, AResizeKeepsTheRunAtTheNewSize) {
  LoopRun plainRun;
  FakeWindow plain(plainRun.clock, WindowKind::Foreign, {{kStart + 500, {HostEventKind::Gone}}});
  const SaverLoopResult unresized = plainRun.Go(plain);
  // About 16 ticks of 30 ms fit in 500 ms. Without this bound the comparison below would also hold
  // for two runs that never ticked.
  ASSERT_GE(unresized.simulationTicks, 15u);

  LoopRun run;
  FakeWindow window(run.clock, WindowKind::Foreign,
                    {{kStart + 200, {HostEventKind::Resized, 0, 100, 80}}, {kStart + 500, {HostEventKind::Gone}}});
  const SaverLoopResult result = run.Go(window);
  // Prepared once at the start and once for the new size. A restart also gives 2, so it is the
  // tick count that shows the run was kept.
  EXPECT_EQ(window.prepared, 2);
  // The ticks went on through the resize; a new set-up would have started
  // them again.
  EXPECT_EQ(result.simulationTicks, unresized.simulationTicks);
  EXPECT_TRUE(run.messages.shown.empty());
  bool sawNew = false;
  for (const Presented& p : window.presented) {
    // A frame at 1200 itself must already have the new size, so the resize has to be handled
    // before the frame of that tick.
    if (p.at < kStart + 200) {
      EXPECT_EQ(p.width, 64);
      EXPECT_EQ(p.height, 48);
    } else {
      EXPECT_EQ(p.width, 100);
      EXPECT_EQ(p.height, 80);
      sawNew = true;
    }
  }
  // Without this, a display that stopped presenting after the resize would pass the loop above.
  EXPECT_TRUE(sawNew);
}

TEST(SaverLoop, AnEndingSignalTearsDownAndIsReported) {
  LoopRun run;
  // Stands in for the process's signal state; no real signal is raised. From 1300 on each call
  // reports SIGTERM, and both outputs are set every time.
  run.config.takeSignals = [&run](int& end, bool& restart) {
    end = run.clock.now >= kStart + 300 ? SIGTERM : 0;
    restart = false;
  };
  FakeWindow window(run.clock, WindowKind::Foreign, {{kGuard, {HostEventKind::Gone}}});
  window.signalAt = kStart + 300;
  const SaverLoopResult result = run.Go(window);
  EXPECT_EQ(result.endSignal, SIGTERM);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(window.destroyedAt, kStart + 300);
  // Far from the guard at 1700, so it was the signal that ended the run.
  EXPECT_LE(window.destroyedAt, kStart + 302);
}

TEST(SaverLoop, RestartSignalSetsUpAgainAndGoesOn) {
  LoopRun run;
  bool sent = false;
  run.config.takeSignals = [&](int& end, bool& restart) {
    end = 0;
    // True for one call only, the first at or after 1300. Without sent, every later call would ask
    // for another set-up and prepared would pass 2.
    restart = !sent && run.clock.now >= kStart + 300;
    sent = sent || restart;
  };
  // Told once that the display runs, before its first frame.
  int running = 0;
  // Starts at 1 so that the check for 0 proves the callback wrote it.
  size_t framesBefore = 1;
  FakeWindow window(run.clock, WindowKind::Foreign, {{kGuard, {HostEventKind::Gone}}});
  // Set after the window is built, because it reads the window's frames, and before Go, which
  // starts the loop.
  run.config.onRunning = [&] {
    ++running;
    framesBefore = window.presented.size();
  };
  run.Go(window);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(framesBefore, 0u);
  EXPECT_EQ(window.prepared, 2);
  EXPECT_EQ(window.destroyedAt, kGuard);
  ASSERT_FALSE(window.presented.empty());
  // Frames go on long after the restart at 1300, close to the guard at 1700.
  EXPECT_GT(window.presented.back().at, kStart + 600);
}

// The cases fit one rule in unsigned arithmetic: a frame is not yet due only while start <= now <
// start + interval, and the wait is then the rest, as in 1060 - 1012 = 48. Once due, the wait is 0
// on a new tick and 1 if this tick's message was sent. A wrap can make a frame due early: with now
// 5 and start kTop only 21 of 30 ms have passed, but 5 is below the start.
TEST(SaverLoop, TimerWaitFollowsTheProceduresUnsignedTest) {
  constexpr uint32_t kTop = 0xFFFFFFF0u;  // 16 ms before the count wraps
  const struct {
    const char* name;
    uint32_t now, lastTimer, lastFrameStart, interval;
    int wait;
  } cases[] = {
      {"a frame just started", 1000, 1000, 1000, 30, 30},
      {"part of the interval gone", 1012, 1012, 1000, 60, 48},
      {"one tick before it is due", 1089, 1089, 1000, 90, 1},
      {"due on a tick whose message has not been sent", 1030, 1029, 1000, 30, 0},
      {"due but this tick's message was sent", 1030, 1030, 1000, 30, 1},
      {"a slow frame: overdue on a new tick", 1046, 1000, 1000, 30, 0},
      {"the count wrapped below the start", 5, 5, kTop, 30, 1},
      {"the count wrapped, new tick", 6, 5, kTop, 30, 0},
      {"start reset after the wrap", 5, 5, 5, 30, 30},
      {"start plus interval wraps: due at once", kTop + 2, kTop + 2, kTop, 30, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimerWaitMs(c.now, c.lastTimer, c.lastFrameStart, c.interval), c.wait);
  }
}

// A settings directory whose file sets FrameRate; removed with the object.
struct FrameRateSettings {
  std::filesystem::path dir;
  // The process id keeps parallel test processes apart. Two live objects with the same rate in one
  // process would share the directory, and the first to go would remove it for both.
  explicit FrameRateSettings(int frameRate)
      : dir(std::filesystem::path(::testing::TempDir()) /
            ("lumivanta_loop_" + std::to_string(getpid()) + "_" + std::to_string(frameRate))) {
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before the constructor returns.
    std::ofstream(dir / "Q-LV2.ini") << "Quality=0\nLightPower=3\nLightRange=2\nStartTime=20\nFrameRate="
                                     << frameRate << "\nAfterImage=0\nWaterDraw=1\nReflect=1\nFlash=1\n";
  }
  ~FrameRateSettings() { std::filesystem::remove_all(dir); }
};

TEST(SaverLoop, SleepsUntilEachFrameIsDueWithoutChangingThePacing) {
  const struct {
    int frameRate;
    uint32_t frameMs;  // how long each frame takes
    uint32_t interval;
  } cases[] = {{0, 0, 30}, {1, 0, 60}, {2, 0, 90}, {0, 12, 30}, {0, 45, 30}, {1, 75, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE("FrameRate " + std::to_string(c.frameRate) + ", frames of " + std::to_string(c.frameMs) + " ms");
    // Must outlive the run, which reads its settings from this directory. It goes at the end of
    // each pass, so the cases that repeat a rate don't meet.
    FrameRateSettings settings(c.frameRate);
    LoopRun run;
    run.display.settingsDir = settings.dir.string();
    FakeWindow window(run.clock, WindowKind::Foreign, {{kStart + 3000, {HostEventKind::Gone}}});
    window.presentMs = c.frameMs;
    run.Go(window);
    ASSERT_GE(window.presented.size(), 10u);
    // None early; a slow frame is followed by the next on the very next
    // tick after its 1 ms sleep, not by a burst.
    const uint32_t longest = std::max(c.interval, c.frameMs + 1);
    for (size_t i = 1; i < window.presented.size(); ++i) {
      const uint32_t gap = window.presented[i].at - window.presented[i - 1].at;
      EXPECT_GE(gap, c.interval) << "frame " << i;
      EXPECT_LE(gap, longest) << "frame " << i;
    }
    // One sleep per frame, not one per millisecond.
    EXPECT_LE(window.waits, static_cast<int>(window.presented.size()) + 2);
  }
}

}  // namespace
}  // namespace lv
