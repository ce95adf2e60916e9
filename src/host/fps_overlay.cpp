/*
 * Stands in for the real window: a picture given to ShowPixels is counted, copied, marked with the
 * frame-rate line and sent on to the target. CountFrame gathers the reading, FormatFpsLine words
 * it, and OpenFontFor keeps a font that suits the picture's height. Without a font the picture
 * goes on unchanged.
 */
#include "host/fps_overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace lv {

void CountFrame(FpsCounter& c, uint32_t nowMs, uint64_t cpuUs) {
  // The first frame only opens the window and is not counted, so frames equals the intervals
  // passed: 34 further frames 30 ms apart take 1020 ms, giving 34 × 1000 / 1020 = 33.3.
  if (!c.started) {
    c.started = true;
    c.windowStartMs = nowMs;
    c.windowStartCpuUs = cpuUs;
    c.frames = 0;
    return;
  }
  ++c.frames;
  const uint32_t elapsedMs = nowMs - c.windowStartMs;  // wraps with the tick count
  if (elapsedMs < 1000) return;
  c.framesPerSecond = static_cast<float>(c.frames) * 1000.0f / static_cast<float>(elapsedMs);
  // A CPU reading lower than the one before counts as zero load, not as a huge unsigned
  // difference.
  const uint64_t cpu = cpuUs >= c.windowStartCpuUs ? cpuUs - c.windowStartCpuUs : 0;
  // Microseconds over milliseconds, as a percentage, leaves a division by 10: 120000 µs in 1000 ms
  // is 12 %.
  c.loadPercent = static_cast<float>(cpu) / 10.0f / static_cast<float>(elapsedMs);
  c.haveReading = true;
  c.windowStartMs = nowMs;
  c.windowStartCpuUs = cpuUs;
  c.frames = 0;
}

void FormatFpsLine(const FpsCounter& c, char* text, size_t size) {
  if (size == 0) return;
  if (!c.haveReading) {
    std::snprintf(text, size, "FPS: -");
  } else {
    std::snprintf(text, size, "FPS: %.1f  Load: %.0f%%", static_cast<double>(c.framesPerSecond),
                  static_cast<double>(c.loadPercent));
  }
}

// A picture 720 rows high gets 20 pixels; below 360 rows the floor of 10 holds, and from 864 rows
// the cap of 24.
int32_t FpsFontHeight(int32_t pictureHeight) { return std::clamp(pictureHeight / 36, 10, 24); }

ClientRect FpsOverlay::GetClientRect() const { return target_ ? target_->GetClientRect() : ClientRect{}; }

void FpsOverlay::OpenFontFor(int32_t height) {
  const int32_t wanted = FpsFontHeight(height);
  // After one failure no height is tried again, so the message is not repeated with every frame.
  if (fontFailed_ || (font_ && fontHeight_ == wanted) || !services_.openFont) return;
  gdi::FontRequest request;
  request.family = "DejaVu Sans Mono";
  request.pixelHeight = wanted;
  request.weight = 700;
  request.fixedPitch = true;
  std::string error;
  font_ = services_.openFont(request, &error);
  fontHeight_ = wanted;
  if (!font_) {
    fontFailed_ = true;
    std::fprintf(stderr, "lumivanta: --fps: %s\n", error.c_str());
  }
}

void FpsOverlay::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (!target_) return;
  CountFrame(counter_, services_.clock ? services_.clock->TickCount() : 0, services_.cpuUs ? services_.cpuUs() : 0);
  OpenFontFor(height);
  if (!font_ || width <= 0 || height <= 0 || pitch < width) {
    target_->ShowPixels(pixels, pitch, width, height);
    return;
  }
  // The copy grows only when the picture does; its rows are width long.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (copy_.size() < count) copy_.resize(count);
  for (int32_t y = 0; y < height; ++y) {
    // pitch counts pixels, since the pointers step by 32-bit values; only the length copied is in
    // bytes.
    std::memcpy(copy_.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), static_cast<size_t>(width) * 4);
  }
  char line[64];
  FormatFpsLine(counter_, line, sizeof line);
  gdi::Canvas canvas(gdi::PixelImage{copy_.data(), width, height, width});
  canvas.SelectFont(font_.get());
  const int32_t cell = font_->CellHeight();
  // Above the bottom rows, where the display's frame-time meter runs during
  // its first half minute, so that both stay readable.
  constexpr int32_t kMeterRows = 20;
  const int32_t x = std::max(2, cell / 2);
  const int32_t y = std::max(0, height - kMeterRows - cell - 2);
  // A dark shadow keeps the line readable over bright sparks.
  canvas.SetTextColour(gdi::Rgb(0, 0, 0));
  canvas.TextOut(x + 1, y + 1, line);
  canvas.SetTextColour(gdi::Rgb(255, 255, 255));
  canvas.TextOut(x, y, line);
  target_->ShowPixels(copy_.data(), width, width, height);
}

}  // namespace lv
