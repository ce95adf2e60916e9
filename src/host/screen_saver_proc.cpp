#include "host/screen_saver_proc.h"

namespace lv {
namespace {

void CreateDisplay(ScreenSaverState& state, const ScreenSaverServices& services, Window& window) {
  const ClientRect rect = window.GetClientRect();
  state.ClientWidth = rect.right - rect.left;
  state.ClientHeight = rect.bottom - rect.top;
  services.display->SetClientSize(state.ClientWidth, state.ClientHeight);
  services.display->InitDirectDraw(window);
  services.display->InitDevice();
  services.display->ReadSettings();
  services.timer->StartTimer(kFrameTimerId, kFrameTimerPeriodMs);
  state.LastFrameStart = services.clock->TickCount();
}

// Frames are due a whole interval after the previous frame started; a
// message that comes early does nothing, and frames missed by a slow frame
// are not made up: the next one starts on the first message after it.
void PaceFrame(ScreenSaverState& state, const ScreenSaverServices& services, Window& window) {
  Clock& clock = *services.clock;
  if (clock.TickCount() < state.LastFrameStart) {
    // The count wrapped (or went back): start measuring again from now.
    state.LastFrameStart = clock.TickCount();
  }
  const uint32_t now = clock.TickCount();
  const uint32_t due = state.LastFrameStart + FrameIntervalMs(services.display->FrameRate());
  if (now >= due) {
    state.LastFrameStart = clock.TickCount();
    state.frameWindow = &window;
    services.display->ComposeFrame(window);
    clock.Sleep(1);
  }
}

void DestroyDisplay(const ScreenSaverServices& services) {
  services.timer->StopTimer(kFrameTimerId);
  services.display->ReleaseDevice();
  services.quit->PostQuit(0);
}

}  // namespace

int32_t ScreenSaverProc(ScreenSaverState& state, const ScreenSaverServices& services, Window& window,
                        SaverMessage message, uint64_t wparam, int64_t lparam) {
  switch (message) {
    case SaverMessage::Create:
      CreateDisplay(state, services, window);
      break;
    case SaverMessage::Timer:
      PaceFrame(state, services, window);
      break;
    case SaverMessage::MouseMove:
      // Answered here and never passed on, so moving the mouse never ends
      // the display.
      return 0;
    case SaverMessage::Destroy:
      DestroyDisplay(services);
      return 0;
    default:
      break;
  }
  return services.defaultProc->DefScreenSaverProc(window, message, wparam, lparam);
}

}  // namespace lv
