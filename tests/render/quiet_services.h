// Services for running a display in a test or a benchmark: a clock that
// moves only when told, message boxes and quit requests that are only
// noted, a window that shows nothing, and the heavy storm's settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/services.h"
#include "platform/window.h"
#include "settings/settings_record.h"

namespace lv::test {

class StillClock final : public Clock {
 public:
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t) override {}
  uint32_t now = 0;
};

class QuietMessages final : public MessageBoxes {
 public:
  void Show(std::string_view, std::string_view) override {}
};

class NoQuit final : public QuitRequests {
 public:
  void PostQuit(int) override { posted = true; }
  bool posted = false;
};

class DiscardWindow final : public Window {
 public:
  DiscardWindow(int32_t width, int32_t height) : width_(width), height_(height) {}
  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }
  void ShowPixels(const uint32_t*, int32_t, int32_t, int32_t) override {}

 private:
  int32_t width_, height_;
};

// Everything that makes a frame expensive at once.
inline SettingsRecord HeavyStormSettings() {
  SettingsRecord settings;
  settings.Quality = 5;
  settings.LightRange = 8;
  settings.LightPower = 8;
  settings.AfterImage = 192;
  settings.Reflect = 1;
  settings.WaterDraw = 1;
  settings.Flash = 1;
  settings.StartTime = 5;
  return settings;
}

}  // namespace lv::test
