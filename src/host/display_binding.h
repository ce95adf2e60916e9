// Binds the window procedure's display operations to a Display: the run's
// whole state, made anew for every window the host sets up.
#pragma once

#include <memory>

#include "host/fps_overlay.h"
#include "host/screen_saver_proc.h"
#include "render/display.h"

namespace lv {

class DisplayBinding final : public DisplayOperations {
 public:
  // services is copied into each new Display.
  explicit DisplayBinding(const DisplayServices& services);

  // Drops the current Display and starts a fresh one with these services, as
  // for a new window: pools, ticks and overlays start over.
  void Reset(const DisplayServices& services);
  // Drops the current Display (before the services it uses go away); an
  // empty one stands in until the next Reset.
  void Clear();
  Display& Current() { return *display_; }
  const Display& Current() const { return *display_; }
  // Pictures then go through overlay (which must outlive the binding's use)
  // on their way to the window; null for none.
  void SetOverlay(FpsOverlay* overlay) { overlay_ = overlay; }
  // A new client size: drops the surfaces and the device (before the driver
  // factory that made them goes away) ...
  void ReleaseSurfaces();
  // ... and makes them again from drivers at window's size. The run goes on:
  // pools, camera, ticks, settings and the random source are kept.
  void RemakeSurfaces(gfx::DriverFactory* drivers, Window& window);

  void SetClientSize(int32_t width, int32_t height) override;
  void InitDirectDraw(Window& window) override;
  void InitDevice() override;
  void ReadSettings() override;
  uint16_t FrameRate() const override;
  void ComposeFrame(Window& frameWindow) override;
  void ReleaseDevice() override;

 private:
  std::unique_ptr<Display> display_;
  FpsOverlay* overlay_ = nullptr;
};

}  // namespace lv
