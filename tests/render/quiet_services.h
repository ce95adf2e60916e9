// Services for running a display in a test or a benchmark: a clock that
// moves only when told, message boxes and quit requests that are only
// noted, a window that shows nothing, and the heavy storm's settings, in
// memory and as a settings folder; and a display set up on them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/device.h"
#include "platform/gdi/fonts.h"
#include "platform/services.h"
#include "platform/window.h"
#include "render/display.h"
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

// A display of the window's size on the drivers and services, set up as the
// headless run sets it up; reading or setting its settings is left to the
// caller.
inline std::unique_ptr<Display> SetUpDisplay(gfx::DriverFactory& drivers, Clock& clock, MessageBoxes& messages,
                                             QuitRequests& quit, Window& window,
                                             const std::string& settingsDir = {}) {
  auto display = std::make_unique<Display>();
  display->services.drivers = &drivers;
  display->services.messages = &messages;
  display->services.quit = &quit;
  display->services.clock = &clock;
  display->services.settingsDir = settingsDir;
  display->services.openFont = gdi::OpenFont;
  SetUpOnWindow(*display, window);
  return display;
}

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

// Settings folders of a run with the start values (start/, no file) and of
// the heavy storm (heavy/Q-LV2.ini), removed again with the object.
struct StormSettingsDirs {
  explicit StormSettingsDirs(const std::string& name)
      : root(std::filesystem::temp_directory_path() / ("lumivanta-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(root / "start");
    std::filesystem::create_directories(root / "heavy");
    std::ofstream(root / "heavy" / "Q-LV2.ini") << "Quality=5\nLightPower=8\nLightRange=8\nStartTime=5\n"
                                                   "FrameRate=2\nAfterImage=192\nWaterDraw=1\nReflect=1\nFlash=1\n";
  }
  ~StormSettingsDirs() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  StormSettingsDirs(const StormSettingsDirs&) = delete;
  StormSettingsDirs& operator=(const StormSettingsDirs&) = delete;
  std::filesystem::path root;
};

}  // namespace lv::test
