// The custom-drawn settings dialog: its state, its drawing and its event
// handling. The window around it is the platform's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "platform/gdi/canvas.h"
#include "platform/services.h"
#include "settings/settings_record.h"

namespace lv {

struct HitRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

struct SettingsDialog {
  // Set by the host before the first event.
  std::string settingsDir;
  MessageBoxes* messages = nullptr;
  QuitRequests* quit = nullptr;
  DialogWindow* window = nullptr;
  const gdi::Font* font = nullptr;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;

  SettingsRecord settings;
  EngineParams params;
  std::array<HitRect, 11> hitTable{};
  int32_t hoveredWidget = 0;
  int32_t draggedBar = 0;
  std::vector<uint32_t> image;  // the off-screen image, sized at Init
};

// The client size that holds everything the dialog draws with this font.
void DialogClientSize(const gdi::Font& font, int32_t& width, int32_t& height);

// Returns true for an event dealt with completely.
bool ScreenSaverConfigureDialog(SettingsDialog& dialog, const DialogEvent& event);

// Widget numbers; each is also its place in the hit table plus one.
enum DialogWidget : int32_t {
  kWidgetNone = 0,
  kWidgetQuality = 1,
  kWidgetLightPower = 2,
  kWidgetLightRange = 3,
  kWidgetStartTime = 4,
  kWidgetFrameRate = 5,
  kWidgetSet = 6,
  kWidgetCancel = 7,
  kWidgetAfterImage = 8,
  kWidgetWaterDraw = 9,
  kWidgetReflect = 10,
  kWidgetFlash = 11,
};

inline constexpr uint32_t kDialogFill = gdi::Rgb(224, 224, 255);
inline constexpr uint32_t kDialogHoverFill = gdi::Rgb(240, 240, 255);

// Drawing, into canvas with its current fill colour.
void DrawBar(gdi::Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height, int32_t position);
void DrawRaisedButton(gdi::Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                      std::string_view text);
void DrawSunkenButton(gdi::Canvas& canvas, int32_t left, int32_t top, int32_t width, int32_t height,
                      std::string_view text);

// Draws the whole client area into dialog.image, fills the hit table and
// presents the image.
void PaintSettingsDialog(SettingsDialog& dialog);

// The first widget, in number order, whose hit rectangle holds (x, y)
// strictly inside its left and top sides; 0 for none.
int32_t FindWidgetAt(const SettingsDialog& dialog, int32_t x, int32_t y);

// A bar's thumb position, 0..100, for its current setting; 0 for a widget
// that is not a bar.
int32_t BarPosition(const SettingsRecord& settings, int32_t widget);

// The setting a bar takes for a press on its track at x (108..242).
int32_t BarValueAt(int32_t widget, int32_t x);

// The value text drawn right of a bar; empty for a widget that has none.
std::string BarValueText(const SettingsRecord& settings, int32_t widget);

}  // namespace lv
