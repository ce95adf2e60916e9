// The host's message loop for one display window: it turns the window's
// events, a 1 ms timer and the managers' signals into the window procedure's
// messages, and ends when a quit request is posted. Between messages it
// sleeps until the next frame is due, an event comes or a signal arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/console/frame_stats.h"
#include "platform/device/device_choice.h"
#include "platform/device/software_driver.h"
#include "platform/saver/saver_client.h"
#include "platform/services.h"
#include "platform/window.h"

namespace lv {

enum class HostEventKind {
  MouseMove,
  KeyDown,       // code: the key symbol (ASCII for printable keys, 27 Escape)
  ButtonDown,    // code: 1 left, 2 middle, 3 right, higher for others
  FocusGained,
  FocusLost,
  CloseRequest,  // the window's close button
  Resized,       // width, height: the new client size
  Mapped,
  Unmapped,
  Gone,          // the window no longer exists (or its connection is unusable)
};

struct HostEvent {
  HostEventKind kind = HostEventKind::MouseMove;
  uint64_t code = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum class WindowKind {
  FullScreen,  // our own; keys, buttons and focus loss end it
  Desktop,     // our own; q, Escape and the close button end it
  Foreign,     // someone else's; nothing of its input ends it
};

inline constexpr uint64_t kKeyEscape = 27;

// A window the loop drives. GetClientRect and ShowPixels are the display's
// view of it.
class HostWindow : public Window {
 public:
  virtual WindowKind Kind() const = 0;
  // Brings the window's size and pixel format up to date before a set-up.
  virtual void Prepare() {}
  // The next event already received, without waiting; false when none.
  virtual bool NextEvent(HostEvent& event) = 0;
  // Sleeps until an event may have arrived, wakeFd is readable, or
  // timeoutMs have passed (-1: no limit).
  virtual void Wait(int timeoutMs, int wakeFd) = 0;
  virtual bool Mapped() const = 0;
  // The size of the screen the window is on.
  virtual void ScreenSize(int32_t& width, int32_t& height) const = 0;
  // Destroys a window of our own; a foreign window is left alone.
  virtual void Destroy() = 0;
};

// How long the full screen must have held the focus, without a loss in
// between, before losing it ends the display: window managers and compositors
// move the focus back and forth while they map a window.
inline constexpr uint32_t kSettledFocusMs = 250;

// The default processing of display-window messages for a kind of window:
// what ends the display. Ending is a request the loop carries out by
// destroying the window. The full screen's focus loss counts only once a
// frame has been shown (framesShown, the loop's count, above 0) and the
// focus was held for kSettledFocusMs by clock.
class HostDefaultProcedure final : public DefaultProcedure {
 public:
  HostDefaultProcedure(WindowKind kind, Clock& clock, const uint64_t& framesShown)
      : kind_(kind), clock_(clock), framesShown_(framesShown) {}
  int32_t DefScreenSaverProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) override;
  bool CloseRequested() const { return closeRequested_; }
  // A new set-up in the same window: nothing asked to end it yet. The
  // window keeps its focus.
  void Reset() { closeRequested_ = false; }

 private:
  WindowKind kind_;
  Clock& clock_;
  const uint64_t& framesShown_;
  bool closeRequested_ = false;
  bool focused_ = false;
  uint32_t focusedSince_ = 0;  // clock ticks
};

struct SaverLoopConfig {
  Clock* clock = nullptr;
  MessageBoxes* messages = nullptr;
  int wakeFd = -1;  // readable when a signal arrived
  // Reads the signals that arrived since the last call.
  std::function<void(int& endSignal, bool& restart)> takeSignals;
  // Called once, when the first set-up has run through (settings read, the
  // timer started) and the display is about to show frames.
  std::function<void()> onRunning;
  // A driver creation step that fails, for trying the set-up failure paths.
  gfx::FailPoint failAt = gfx::FailPoint::None;
  // When set, every composed frame's compose and present times go here.
  FrameStats* stats = nullptr;
  int32_t threads = 0;  // threads of the software device; 0: automatic
  gfx::DeviceKind device = gfx::DeviceKind::Software;  // the command line's default is auto
};

struct SaverLoopResult {
  int exitCode = 0;
  int endSignal = 0;  // the signal that ended the run, 0 for none
  uint32_t simulationTicks = 0;  // the client's ticks when it ended
  std::string deviceLine;  // the stats' line: which device drew, and why
  bool drewWithGl = false;
};

// How long the loop may sleep at tick now, after the timer message of tick
// lastTimer, before a timer message would do anything: until the frame that
// started at lastFrameStart is intervalMs old, or one tick when a message
// would act at once but this tick's has been sent (timer messages come at most
// once per tick). Timer messages in between would compose nothing and change
// nothing, so the loop does not wake for them.
int TimerWaitMs(uint32_t now, uint32_t lastTimer, uint32_t lastFrameStart, uint32_t intervalMs);

// Sets client up in window, runs it until a quit request, and returns the
// request's code; the client has ended by then.
SaverLoopResult RunSaverLoop(HostWindow& window, SaverClient& client, const SaverLoopConfig& config);

}  // namespace lv
