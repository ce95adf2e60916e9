// The window procedure against fakes: the set-up and teardown order, and the
// pacing of frames from the tick count.
#include "host/screen_saver_proc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

using Log = std::vector<std::string>;

// Time stands still except in Sleep, in a frame with a cost and where a test sets it. The fakes
// write into one shared log, so a test can check the order of calls across them.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Log& log) : log_(log) {}
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override {
    log_.push_back("Sleep " + std::to_string(ms));
    now += ms;
  }
  uint32_t now = 1000;

 private:
  Log& log_;
};

class FakeWindow final : public Window {
 public:
  ClientRect GetClientRect() const override { return rect; }
  void ShowPixels(const uint32_t*, int32_t, int32_t, int32_t) override {}
  // The default client area; tests may move or resize it before they send a message.
  ClientRect rect{0, 0, 640, 480};
};

// Only notes the request. Nothing stops, so the log shows what the procedure does after a quit has
// been posted.
class FakeQuit final : public QuitRequests {
 public:
  explicit FakeQuit(Log& log) : log_(log) {}
  void PostQuit(int code) override { log_.push_back("PostQuit " + std::to_string(code)); }

 private:
  Log& log_;
};

// Sends no messages of its own; the tests send each timer message themselves.
class FakeTimer final : public FrameTimer {
 public:
  explicit FakeTimer(Log& log) : log_(log) {}
  void StartTimer(uint32_t id, uint32_t period) override {
    log_.push_back("StartTimer " + std::to_string(id) + " " + std::to_string(period));
  }
  void StopTimer(uint32_t id) override { log_.push_back("StopTimer " + std::to_string(id)); }

 private:
  Log& log_;
};

class FakeDefault final : public DefaultProcedure {
 public:
  explicit FakeDefault(Log& log) : log_(log) {}
  int32_t DefScreenSaverProc(Window&, SaverMessage message, uint64_t, int64_t) override {
    log_.push_back("Def " + std::to_string(static_cast<int>(message)));
    // A value that differs from the 0 the procedure answers with itself, so the result shows which
    // of the two handled a message.
    return 7;
  }

 private:
  Log& log_;
};

// Records the display operations; a frame can be made to take time, and
// set-up can fail the way the device does, by posting a quit request.
class FakeDisplay final : public DisplayOperations {
 public:
  FakeDisplay(Log& log, FakeClock& clock, QuitRequests& quit) : log_(log), clock_(clock), quit_(quit) {}
  void SetClientSize(int32_t w, int32_t h) override {
    log_.push_back("ClientSize " + std::to_string(w) + "x" + std::to_string(h));
  }
  void InitDirectDraw(Window&) override {
    log_.push_back("InitDirectDraw");
    // Set-up returns nothing, so a failure can be seen only as this posted quit.
    if (failSetUp) quit_.PostQuit(0);
  }
  void InitDevice() override { log_.push_back("InitDevice"); }
  void ReadSettings() override { log_.push_back("ReadSettings"); }
  uint16_t FrameRate() const override { return frameRate; }
  void ComposeFrame(Window& window) override {
    log_.push_back("ComposeFrame");
    // Noted before the cost is added, because pacing is measured from the start of a frame and not
    // from its end.
    frameStarts.push_back(clock_.now);
    frameWindow = &window;
    clock_.now += frameCost;
  }
  void ReleaseDevice() override { log_.push_back("ReleaseDevice"); }

  uint16_t frameRate = 0;
  uint32_t frameCost = 0;
  bool failSetUp = false;
  std::vector<uint32_t> frameStarts;
  Window* frameWindow = nullptr;

 private:
  Log& log_;
  FakeClock& clock_;
  QuitRequests& quit_;
};

// The number of the timer message, as FakeDefault logs it.
constexpr std::string_view kDefTimer = "Def 1";

// The log must come first, since the fakes after it keep references to it, and clock and quit must
// come before the display that uses them. The services point at members of this object, so it must
// not be copied.
struct Fixture {
  Log log;
  FakeClock clock{log};
  FakeQuit quit{log};
  FakeTimer timer{log};
  FakeDefault defaultProc{log};
  FakeDisplay display{log, clock, quit};
  FakeWindow window;
  ScreenSaverServices services{&clock, &quit, &timer, &defaultProc, &display};
  ScreenSaverState state;

  int32_t Send(SaverMessage message) { return ScreenSaverProc(state, services, window, message, 0, 0); }
  // Clears the log so that a test sees only what follows. Tests of the creation itself call Send
  // instead.
  void Create() {
    Send(SaverMessage::Create);
    log.clear();
  }
  // Timer messages every millisecond until the clock reaches end.
  void RunTimerUntil(uint32_t end) {
    // The signed difference works across the wrap of the tick count and also stops when a frame or
    // sleep carries the clock beyond end. With end 1030 and the clock at 1131 it is -101.
    while (static_cast<int32_t>(end - clock.now) > 0) {
      clock.now += 1;
      Send(SaverMessage::Timer);
    }
  }
};

TEST(ScreenSaverProc, CreationSetsUpInOrderAndStartsMeasuringAtTheTimerStart) {
  Fixture f;
  // The corner is not at zero, so the size has to come from the differences: 650 - 10 = 640 and
  // 500 - 20 = 480.
  f.window.rect = {10, 20, 650, 500};
  f.clock.now = 4242;
  EXPECT_EQ(f.Send(SaverMessage::Create), 7);
  EXPECT_EQ(f.log, (Log{"ClientSize 640x480", "InitDirectDraw", "InitDevice", "ReadSettings", "StartTimer 32767 1",
                        "Def 0"}));
  EXPECT_EQ(f.state.ClientWidth, 640);
  EXPECT_EQ(f.state.ClientHeight, 480);
  // The first frame is measured from creation, so it comes one full interval later and not at
  // once.
  EXPECT_EQ(f.state.LastFrameStart, 4242u);
}

TEST(ScreenSaverProc, DestructionStopsTheTimerReleasesAndQuitsWithoutDefaultProcessing) {
  Fixture f;
  f.Create();
  // The answer is 0 and no Def entry is logged, so default processing never sees this message. The
  // timer stops before the device is released, so it sets off no further frames for a device that
  // is gone.
  EXPECT_EQ(f.Send(SaverMessage::Destroy), 0);
  EXPECT_EQ(f.log, (Log{"StopTimer 32767", "ReleaseDevice", "PostQuit 0"}));
}

TEST(ScreenSaverProc, MouseMovesAreAnsweredHereAndOtherMessagesGoToDefaultProcessing) {
  Fixture f;
  f.Create();
  // Default processing never hears of a mouse move, so it cannot end the display because of one.
  EXPECT_EQ(f.Send(SaverMessage::MouseMove), 0);
  EXPECT_TRUE(f.log.empty());
  for (SaverMessage m : {SaverMessage::KeyDown, SaverMessage::ButtonDown, SaverMessage::FocusLost,
                         SaverMessage::CloseRequest}) {
    f.log.clear();
    EXPECT_EQ(f.Send(m), 7);
    EXPECT_EQ(f.log, (Log{"Def " + std::to_string(static_cast<int>(m))}));
  }
}

TEST(ScreenSaverProc, AFailedSetUpStillReadsSettingsAndStartsTheTimer) {
  // The quit request, not the procedure, keeps frames from coming.
  Fixture f;
  // The quit is logged between InitDirectDraw and InitDevice, and the remaining steps follow as in
  // a good set-up.
  f.display.failSetUp = true;
  f.Send(SaverMessage::Create);
  EXPECT_EQ(f.log, (Log{"ClientSize 640x480", "InitDirectDraw", "PostQuit 0", "InitDevice", "ReadSettings",
                        "StartTimer 32767 1", "Def 0"}));
}

TEST(ScreenSaverProc, AFrameComposesIntoTheMessagesWindowThenSleepsThenDefaultProcessing) {
  Fixture f;
  f.Create();
  // Frame rate 0 means 30 ms, and a frame is due when exactly that much has passed.
  f.clock.now += 30;
  EXPECT_EQ(f.Send(SaverMessage::Timer), 7);
  EXPECT_EQ(f.log, (Log{"ComposeFrame", "Sleep 1", std::string(kDefTimer)}));
  // The display draws into the window that came with the message, and the state remembers the same
  // one.
  EXPECT_EQ(f.display.frameWindow, &f.window);
  EXPECT_EQ(f.state.frameWindow, &f.window);
}

TEST(ScreenSaverProc, AnEarlyTimerMessageComposesNothingAndChangesNoState) {
  Fixture f;
  f.Create();
  // One millisecond short of the interval.
  f.clock.now += 29;
  const ScreenSaverState before = f.state;
  EXPECT_EQ(f.Send(SaverMessage::Timer), 7);
  EXPECT_EQ(f.log, (Log{std::string(kDefTimer)}));
  EXPECT_EQ(f.state.LastFrameStart, before.LastFrameStart);
  EXPECT_EQ(f.state.frameWindow, nullptr);
}

TEST(ScreenSaverProc, FramesComeOneIntervalApartPerFrameRate) {
  const struct {
    uint16_t frameRate;
    uint32_t interval;
  } cases[] = {{0, 30}, {1, 60}, {2, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameRate);
    Fixture f;
    f.display.frameRate = c.frameRate;
    f.Create();
    const uint32_t created = f.clock.now;
    // Half an interval beyond the tenth frame. At 30 ms this is 1315, after the frame at 1300 and
    // before the one due at 1330, so exactly ten must come.
    f.RunTimerUntil(created + 10 * c.interval + c.interval / 2);
    ASSERT_EQ(f.display.frameStarts.size(), 10u);
    EXPECT_EQ(f.display.frameStarts[0], created + c.interval);
    // The 1 ms sleep after each frame does not add up, since the next interval counts from the
    // frame's start.
    for (size_t i = 1; i < f.display.frameStarts.size(); ++i) {
      EXPECT_EQ(f.display.frameStarts[i] - f.display.frameStarts[i - 1], c.interval);
    }
  }
}

TEST(ScreenSaverProc, ASlowFrameIsFollowedByOneFrameNotABurst) {
  Fixture f;
  f.Create();
  const uint32_t created = f.clock.now;
  // The frame starts at 1030 and ends at 1130, and its sleep takes the clock to 1131. The first
  // message after that is at 1132, which is the s[1] expected below.
  f.display.frameCost = 100;  // more than three intervals
  f.RunTimerUntil(created + 30);
  ASSERT_EQ(f.display.frameStarts.size(), 1u);
  f.display.frameCost = 0;
  f.RunTimerUntil(created + 300);
  const auto& s = f.display.frameStarts;
  ASSERT_GE(s.size(), 3u);
  // Measured from the slow frame's start, the next is already due on the
  // first message after it; then the interval holds again.
  EXPECT_EQ(s[1], created + 30 + 100 + 1 + 1);
  // The intervals missed during the slow frame are dropped: the frame at 1132 is followed by one
  // at 1162.
  for (size_t i = 2; i < s.size(); ++i) EXPECT_EQ(s[i] - s[i - 1], 30u);
}

// The interval is 30 in each case. A count below the start composes nothing and only moves the
// start to now. For a start of 0xFFFFFFF0 the sum wraps to 14, so a frame is due after 1 ms.
// 0xFFFFFF00 + 30 does not wrap and is met exactly.
TEST(ScreenSaverProc, TickCountNearAndPastTheWrap) {
  const struct {
    const char* name;
    uint32_t created;      // tick count at creation
    uint32_t messageAt;    // tick count of the next timer message
    bool composes;         // whether that message composes a frame
    uint32_t lastAfter;    // LastFrameStart after it
  } cases[] = {
      // The count wrapped past 2^32: start measuring again from now.
      {"wrapped", 0xFFFFFFF0u, 5u, false, 5u},
      // The unsigned 32-bit sum of the start and the interval wraps to a small
      // value, so any count before the wrap is already past it.
      {"sum wraps", 0xFFFFFFF0u, 0xFFFFFFF1u, true, 0xFFFFFFF1u},
      {"went back", 5000u, 4000u, false, 4000u},
      {"due exactly", 0xFFFFFF00u, 0xFFFFFF1Eu, true, 0xFFFFFF1Eu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.clock.now = c.created;
    f.Create();
    f.clock.now = c.messageAt;
    f.Send(SaverMessage::Timer);
    EXPECT_EQ(f.display.frameStarts.size(), c.composes ? 1u : 0u);
    // With or without a frame, the start moves to the time of the message.
    EXPECT_EQ(f.state.LastFrameStart, c.lastAfter);
  }
}

TEST(ScreenSaverProc, AfterTheWrapTheNextFrameComesOneFullIntervalLater) {
  Fixture f;
  f.clock.now = 0xFFFFFFF0u;
  f.Create();
  // The message at 3 draws nothing but makes 3 the new start, so the first frame comes at 3 + 30 =
  // 33.
  f.clock.now = 3;  // wrapped
  f.Send(SaverMessage::Timer);
  f.RunTimerUntil(100);
  ASSERT_FALSE(f.display.frameStarts.empty());
  EXPECT_EQ(f.display.frameStarts[0], 33u);
}

}  // namespace
}  // namespace lv
