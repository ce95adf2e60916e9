// The host's message loop with the real display on a fake window and clock:
// what ends a display for each kind of window, no frame after a failed
// set-up, no frames while unmapped, a resize that keeps the run, SIGUSR1 as a
// new set-up.
#include "platform/saver/saver_loop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"

namespace lv {
namespace {

class FakeClock final : public Clock {
 public:
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 0;
};

class FakeMessages final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override {
    shown.push_back(std::string(caption) + ": " + std::string(text));
  }
  std::vector<std::string> shown;
};

struct Scripted {
  uint32_t at;
  HostEvent event;
};

struct Presented {
  uint32_t at;
  int32_t width, height;
};

// Delivers scripted events when the clock reaches them; waiting moves the
// clock on (to the next event when the loop sleeps without a limit).
class FakeWindow final : public HostWindow {
 public:
  FakeWindow(FakeClock& clock, WindowKind kind, std::vector<Scripted> script)
      : clock_(clock), kind_(kind), script_(std::move(script)) {}

  ClientRect GetClientRect() const override { return {0, 0, width, height}; }
  void ShowPixels(const uint32_t* pixels, int32_t, int32_t w, int32_t h) override {
    ASSERT_NE(pixels, nullptr);
    presented.push_back({clock_.now, w, h});
  }
  WindowKind Kind() const override { return kind_; }
  void Prepare() override { ++prepared; }
  bool NextEvent(HostEvent& event) override {
    if (next_ >= script_.size() || script_[next_].at > clock_.now) return false;
    event = script_[next_++].event;
    if (event.kind == HostEventKind::Resized) {
      width = event.width;
      height = event.height;
    }
    if (event.kind == HostEventKind::Mapped) mapped_ = true;
    if (event.kind == HostEventKind::Unmapped) mapped_ = false;
    return true;
  }
  void Wait(int timeoutMs, int) override {
    if (timeoutMs >= 0) {
      clock_.now += static_cast<uint32_t>(timeoutMs);
      return;
    }
    ++unlimitedWaits;
    if (next_ < script_.size()) {
      clock_.now = std::max(clock_.now, script_[next_].at);
    } else {
      // Nothing would ever come: end the run rather than hang the test.
      stuck = true;
      script_.push_back({clock_.now, {HostEventKind::Gone}});
    }
  }
  bool Mapped() const override { return mapped_; }
  void ScreenSize(int32_t& w, int32_t& h) const override {
    w = 64;
    h = 48;
  }
  void Destroy() override { destroyedAt = static_cast<int64_t>(clock_.now); }

  int32_t width = 64;
  int32_t height = 48;
  std::vector<Presented> presented;
  int prepared = 0;
  int unlimitedWaits = 0;
  bool stuck = false;
  int64_t destroyedAt = -1;

 private:
  FakeClock& clock_;
  WindowKind kind_;
  std::vector<Scripted> script_;
  size_t next_ = 0;
  bool mapped_ = true;
};

struct LoopRun {
  FakeClock clock;
  FakeMessages messages;
  SaverLoopConfig config;
  LoopRun() {
    clock.now = 1000;
    config.clock = &clock;
    config.messages = &messages;
    config.settingsDir = "/nonexistent/lumivanta-test";
    config.openFont = gdi::OpenFont;
  }
  SaverLoopResult Go(FakeWindow& window) { return RunSaverLoop(window, config); }
};

constexpr uint32_t kStart = 1000;
constexpr uint32_t kGuard = kStart + 700;  // ends every run that nothing else ends

TEST(SaverLoop, WhatEndsTheDisplayForEachKindOfWindow) {
  const struct {
    const char* name;
    WindowKind kind;
    std::vector<HostEvent> events;  // delivered 10 ms apart from kStart + 200
    bool ends;                      // whether the last of them ends the display
  } cases[] = {
      {"full screen: mouse moves", WindowKind::FullScreen,
       {{HostEventKind::MouseMove}, {HostEventKind::MouseMove}, {HostEventKind::MouseMove}}, false},
      {"full screen: key", WindowKind::FullScreen, {{HostEventKind::MouseMove}, {HostEventKind::KeyDown, 'a'}}, true},
      {"full screen: left button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 1}}, true},
      {"full screen: middle button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 2}}, true},
      {"full screen: right button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 3}}, true},
      {"full screen: side button", WindowKind::FullScreen, {{HostEventKind::ButtonDown, 8}}, false},
      {"full screen: focus lost", WindowKind::FullScreen,
       {{HostEventKind::FocusGained}, {HostEventKind::FocusLost}}, true},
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
      at += 10;
    }
    const uint32_t lastAt = at - 10;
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
    EXPECT_GE(window.presented.size(), (window.destroyedAt - kStart) / 30 - 2);
    EXPECT_TRUE(run.messages.shown.empty());
  }
}

TEST(SaverLoop, AFailedSetUpShowsItsMessageAndComposesNoFrame) {
  const struct {
    gfx::FailPoint failAt;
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
    EXPECT_TRUE(p.at <= kStart + 100 || p.at >= kStart + 50000) << p.at;
    (p.at <= kStart + 100 ? before : after) += 1;
  }
  EXPECT_GE(before, 2u);
  EXPECT_GE(after, 5u);
}

TEST(SaverLoop, AResizeKeepsTheRunAtTheNewSize) {
  LoopRun plainRun;
  FakeWindow plain(plainRun.clock, WindowKind::Foreign, {{kStart + 500, {HostEventKind::Gone}}});
  const SaverLoopResult unresized = plainRun.Go(plain);
  ASSERT_GE(unresized.simulationTicks, 15u);

  LoopRun run;
  FakeWindow window(run.clock, WindowKind::Foreign,
                    {{kStart + 200, {HostEventKind::Resized, 0, 100, 80}}, {kStart + 500, {HostEventKind::Gone}}});
  const SaverLoopResult result = run.Go(window);
  EXPECT_EQ(window.prepared, 2);
  // The ticks went on through the resize; a new set-up would have started
  // them again.
  EXPECT_EQ(result.simulationTicks, unresized.simulationTicks);
  EXPECT_TRUE(run.messages.shown.empty());
  bool sawNew = false;
  for (const Presented& p : window.presented) {
    if (p.at < kStart + 200) {
      EXPECT_EQ(p.width, 64);
      EXPECT_EQ(p.height, 48);
    } else {
      EXPECT_EQ(p.width, 100);
      EXPECT_EQ(p.height, 80);
      sawNew = true;
    }
  }
  EXPECT_TRUE(sawNew);
}

TEST(SaverLoop, AnEndingSignalTearsDownAndIsReported) {
  LoopRun run;
  run.config.takeSignals = [&run](int& end, bool& restart) {
    end = run.clock.now >= kStart + 300 ? SIGTERM : 0;
    restart = false;
  };
  FakeWindow window(run.clock, WindowKind::Foreign, {{kGuard, {HostEventKind::Gone}}});
  const SaverLoopResult result = run.Go(window);
  EXPECT_EQ(result.endSignal, SIGTERM);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(window.destroyedAt, kStart + 300);
  EXPECT_LE(window.destroyedAt, kStart + 302);
}

TEST(SaverLoop, RestartSignalSetsUpAgainAndGoesOn) {
  LoopRun run;
  bool sent = false;
  run.config.takeSignals = [&](int& end, bool& restart) {
    end = 0;
    restart = !sent && run.clock.now >= kStart + 300;
    sent = sent || restart;
  };
  // Told once that the display runs, before its first frame.
  int running = 0;
  size_t framesBefore = 1;
  FakeWindow window(run.clock, WindowKind::Foreign, {{kGuard, {HostEventKind::Gone}}});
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
  EXPECT_GT(window.presented.back().at, kStart + 600);
}

}  // namespace
}  // namespace lv
