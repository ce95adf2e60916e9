// The --fps line: frames per second over the last second and the process's
// CPU load, drawn in the bottom-left corner over every picture the display
// shows. It stands between the display and its window, so the display's own
// surfaces never hold the text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/fonts.h"
#include "platform/services.h"
#include "platform/window.h"

namespace lv {

// Frames and CPU time counted over windows of at least a second.
struct FpsCounter {
  bool started = false;
  bool haveReading = false;
  uint32_t windowStartMs = 0;
  uint64_t windowStartCpuUs = 0;
  uint32_t frames = 0;
  float framesPerSecond = 0.0f;
  float loadPercent = 0.0f;  // CPU time over wall time; above 100 with several threads
};

// Counts one shown frame at nowMs with the process's CPU time so far; a new
// reading is taken once a second has passed since the last.
void CountFrame(FpsCounter& counter, uint32_t nowMs, uint64_t cpuUs);

// "FPS: 33.3  Load: 12%" (or "FPS: -" before the first reading) into text,
// always terminated.
void FormatFpsLine(const FpsCounter& counter, char* text, size_t size);

struct FpsOverlayServices {
  Clock* clock = nullptr;
  uint64_t (*cpuUs)() = nullptr;
  std::unique_ptr<gdi::Font> (*openFont)(const gdi::FontRequest&, std::string* error) = nullptr;
};

class FpsOverlay final : public Window {
 public:
  explicit FpsOverlay(const FpsOverlayServices& services) : services_(services) {}

  // The window the pictures go to; set before each use.
  void SetTarget(Window* target) { target_ = target; }

  ClientRect GetClientRect() const override;
  // Copies the picture, draws the line over the copy and shows that.
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;

  const FpsCounter& Counter() const { return counter_; }

 private:
  void OpenFontFor(int32_t height);

  FpsOverlayServices services_;
  Window* target_ = nullptr;
  FpsCounter counter_;
  std::vector<uint32_t> copy_;
  std::unique_ptr<gdi::Font> font_;
  int32_t fontHeight_ = 0;   // pixel height the font was opened at
  bool fontFailed_ = false;  // said once; the pictures then go through bare
};

// Pixel height of the line's font for a picture this high.
int32_t FpsFontHeight(int32_t pictureHeight);

}  // namespace lv
