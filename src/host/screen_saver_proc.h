// The display window's procedure: set-up at window creation, one frame per
// elapsed frame interval on timer messages, teardown at window destruction.
// It sees the window system only through the interfaces below, so the same
// code runs under the X11 host and under tests with fakes.
#pragma once

#include <cstdint>

#include "platform/saver/saver_client.h"
#include "platform/services.h"
#include "platform/window.h"

namespace lv {

// What set-up, frames and teardown do to the display. The host binds these
// to a Display; tests record the calls.
class DisplayOperations {
 public:
  virtual ~DisplayOperations() = default;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual void InitDirectDraw(Window& window) = 0;
  virtual void InitDevice() = 0;
  virtual void ReadSettings() = 0;
  // The engine's FrameRate as read by the last ReadSettings.
  virtual uint16_t FrameRate() const = 0;
  virtual void ComposeFrame(Window& frameWindow) = 0;
  virtual void ReleaseDevice() = 0;
};

struct ScreenSaverServices {
  Clock* clock = nullptr;
  QuitRequests* quit = nullptr;
  FrameTimer* timer = nullptr;
  DefaultProcedure* defaultProc = nullptr;
  DisplayOperations* display = nullptr;
};

// The procedure's own state for one display window.
struct ScreenSaverState {
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  uint32_t LastFrameStart = 0;
  Window* frameWindow = nullptr;  // window of the last timer message that started a frame
};

// Frame interval for a FrameRate setting: 30, 60, 90 ms for 0, 1, 2.
inline uint32_t FrameIntervalMs(uint16_t frameRate) { return 30u * (static_cast<uint32_t>(frameRate) + 1u); }

int32_t ScreenSaverProc(ScreenSaverState& state, const ScreenSaverServices& services, Window& window,
                        SaverMessage message, uint64_t wparam, int64_t lparam);

}  // namespace lv
