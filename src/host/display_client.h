// The display as the screen-saver loop's client: each set-up makes a fresh
// Display bound to the loop's services, and the window procedure runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/display_binding.h"
#include "host/fps_overlay.h"
#include "host/screen_saver_proc.h"
#include "platform/gdi/fonts.h"
#include "platform/saver/saver_client.h"
#include "settings/setting_overrides.h"

namespace lv {

struct DisplayClientConfig {
  std::string settingsDir;
  SettingOverrides overrides;  // over the file's values
  bool fps = false;            // draw the frame-rate line over every frame
  std::unique_ptr<gdi::Font> (*openFont)(const gdi::FontRequest&, std::string* error) = nullptr;
};

class DisplayClient final : public SaverClient {
 public:
  explicit DisplayClient(const DisplayClientConfig& config);

  void Begin(const SaverClientServices& services) override;
  int32_t WindowProc(Window& window, SaverMessage message, uint64_t wparam, int64_t lparam) override;
  void ReleaseSurfaces() override;
  void RemakeSurfaces(gfx::DriverFactory* drivers, Window& window) override;
  SaverClientTiming Timing() const override;
  std::string SetUpWarning() const override;
  // Drops the Display, before the drivers it was made from go away.
  uint32_t End() override;

 private:
  DisplayClientConfig config_;
  std::unique_ptr<FpsOverlay> fps_;
  DisplayBinding display_;
  ScreenSaverState state_;
  ScreenSaverServices procServices_;
};

}  // namespace lv
