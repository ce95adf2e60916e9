/*
 * Runs the display for the screen-saver loop: Begin gathers the services and starts a fresh
 * Display, WindowProc hands each message to ScreenSaverProc with the state kept here, and End
 * drops the Display. Begin must come before WindowProc, since procServices_ holds null pointers
 * until then.
 */
#include "host/display_client.h"

#include "platform/clock/monotonic_clock.h"

namespace lv {

DisplayClient::DisplayClient(const DisplayClientConfig& config) : config_(config), display_(DisplayServices{}) {}

void DisplayClient::Begin(const SaverClientServices& services) {
  // Made once and kept over later Begin calls, so its counter and font carry over to the next
  // window.
  if (config_.fps && !fps_) {
    fps_ = std::make_unique<FpsOverlay>(FpsOverlayServices{services.clock, ProcessCpuMicroseconds, config_.openFont});
    display_.SetOverlay(fps_.get());
  }
  DisplayServices displayServices;
  displayServices.drivers = services.drivers;
  displayServices.messages = services.messages;
  displayServices.quit = services.quit;
  displayServices.clock = services.clock;
  displayServices.settingsDir = config_.settingsDir;
  displayServices.overrides = config_.overrides;
  displayServices.openFont = config_.openFont;
  display_.Reset(displayServices);
  state_ = ScreenSaverState{};
  procServices_ = ScreenSaverServices{services.clock, services.quit, services.timer, services.defaultProc, &display_};
}

int32_t DisplayClient::WindowProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) {
  return ScreenSaverProc(state_, procServices_, window, message, wparam, lparam);
}

void DisplayClient::ReleaseSurfaces() { display_.ReleaseSurfaces(); }

void DisplayClient::RemakeSurfaces(gfx::DriverFactory* drivers, Window& window) {
  display_.RemakeSurfaces(drivers, window);
  // ScreenSaverProc sets these only on Create, so the size is copied here; otherwise Timing would
  // go on reporting the old one.
  state_.ClientWidth = display_.Current().ClientWidth;
  state_.ClientHeight = display_.Current().ClientHeight;
}

SaverClientTiming DisplayClient::Timing() const {
  return {state_.ClientWidth, state_.ClientHeight, state_.LastFrameStart, FrameIntervalMs(display_.FrameRate())};
}

std::string DisplayClient::SetUpWarning() const { return display_.Current().logoFontError; }

uint32_t DisplayClient::End() {
  // Read first, because Clear puts an empty Display in place of this one.
  const uint32_t ticks = display_.Current().SimulationTicks;
  display_.Clear();
  return ticks;
}

}  // namespace lv
