// What the screen-saver loop calls: its message vocabulary and the client
// that answers the messages. The loop owns the window, the timer, the quit
// requests and the drivers; the client owns whatever it draws with them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device.h"
#include "platform/services.h"
#include "platform/window.h"

namespace lv {

enum class SaverMessage {
  Create,        // the window exists; its client rectangle is final
  Timer,         // FrameTimer fired
  MouseMove,     // the pointer moved over the window
  Destroy,       // the window is going away
  KeyDown,       // wparam: the key's symbol
  ButtonDown,    // wparam: 1 left, 2 middle, 3 right
  FocusGained,
  FocusLost,
  CloseRequest,  // the window's close button or an end request of the host
  Other,
};

inline constexpr uint32_t kFrameTimerId = 32767;
inline constexpr uint32_t kFrameTimerPeriodMs = 1;

// The window timer that produces timer messages for the display window.
class FrameTimer {
 public:
  virtual ~FrameTimer() = default;
  virtual void StartTimer(uint32_t id, uint32_t periodMs) = 0;
  virtual void StopTimer(uint32_t id) = 0;
};

// The host's default processing of the display window's messages: in full
// screen it ends the display on key and button presses and on focus loss.
class DefaultProcedure {
 public:
  virtual ~DefaultProcedure() = default;
  virtual int32_t DefScreenSaverProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) = 0;
};

// What the loop lends the client for one set-up; everything outlives it.
struct SaverClientServices {
  Clock* clock = nullptr;
  QuitRequests* quit = nullptr;
  FrameTimer* timer = nullptr;
  DefaultProcedure* defaultProc = nullptr;
  MessageBoxes* messages = nullptr;
  gfx::DriverFactory* drivers = nullptr;
};

// What the loop needs to know of the client between messages.
struct SaverClientTiming {
  int32_t clientWidth = 0;   // the client size the procedure last set up for
  int32_t clientHeight = 0;
  uint32_t lastFrameStart = 0;  // when the last frame began
  uint32_t frameIntervalMs = 0;  // how long a frame lasts
};

class SaverClient {
 public:
  virtual ~SaverClient() = default;
  // A set-up in the window: the client starts a fresh run with services,
  // dropping the previous one; the loop then sends Create.
  virtual void Begin(const SaverClientServices& services) = 0;
  // The window procedure.
  virtual int32_t WindowProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) = 0;
  // A new client size, in two steps around the loop making new drivers:
  // what hangs on the old drivers is dropped, then made again from the new.
  virtual void ReleaseSurfaces() = 0;
  virtual void RemakeSurfaces(gfx::DriverFactory* drivers, Window& window) = 0;
  virtual SaverClientTiming Timing() const = 0;
  // After the first set-up: a problem the run goes on without, for one line
  // on standard error; empty for none.
  virtual std::string SetUpWarning() const = 0;
  // The run is over (the window destroyed or the loop ended): what the run
  // counted, its simulation ticks.
  virtual uint32_t End() = 0;
};

}  // namespace lv
