/*
 * Runs the settings dialog on a record held in memory. ScreenSaverConfigureDialog sends each event
 * to a handler; the handlers find the widget under the pointer, change the record or the hover and
 * drag state, and repaint. Painting also fills the hit table that the next pointer event is tested
 * against, so a paint must come before any widget can be hit. The file is read at Init and written
 * only when SET is pressed.
 */
#include "settings/settings_dialog.h"

#include <algorithm>
#include <cstdio>

#include "resources/settings_dialog_template.h"
#include "settings/settings_file.h"

namespace lv {

namespace {

struct WidgetLayout {
  HitRect rect;
  const char* label;  // nullptr for the push buttons
  int32_t labelX, labelY;
};

// Indexed by widget number - 1.
constexpr WidgetLayout kLayout[11] = {
    {{100, 4, 150, 16}, "クオリティ", 4, 4},
    {{100, 24, 150, 16}, "光の強さ", 4, 24},
    {{100, 44, 150, 16}, "光の広がり", 4, 44},
    {{100, 64, 150, 16}, "発射間隔", 4, 64},
    {{100, 84, 150, 16}, "表示速度", 4, 84},
    {{50, 175, 100, 20}, nullptr, 0, 0},
    {{180, 175, 100, 20}, nullptr, 0, 0},
    {{100, 104, 150, 16}, "残像", 4, 104},
    {{100, 124, 50, 20}, "水面描画", 4, 126},
    {{230, 124, 50, 20}, "反射", 180, 126},
    {{100, 148, 50, 20}, "フラッシュ", 4, 150},
};

constexpr int32_t kValueTextX = 260;
// All bars span x 100..249: left of the track is the left arrow, right of it
// the right arrow.
constexpr int32_t kTrackLeft = 108;
// The track is 134 pixels from end to end, which is the divisor in BarValueAt.
constexpr int32_t kTrackRight = 242;

// The bars are not numbered in one run: SET and Cancel, 6 and 7, lie between FrameRate and
// AfterImage.
bool IsBar(int32_t w) {
  return (w >= kWidgetQuality && w <= kWidgetFrameRate) || w == kWidgetAfterImage;
}

bool IsToggle(int32_t w) { return w >= kWidgetWaterDraw && w <= kWidgetFlash; }

// The push buttons and kWidgetNone have no setting and give nullptr, so callers that dereference
// the result directly must check the widget's kind first.
int32_t* SettingOf(SettingsRecord& s, int32_t w) {
  switch (w) {
    case kWidgetQuality: return &s.Quality;
    case kWidgetLightPower: return &s.LightPower;
    case kWidgetLightRange: return &s.LightRange;
    case kWidgetStartTime: return &s.StartTime;
    case kWidgetFrameRate: return &s.FrameRate;
    case kWidgetAfterImage: return &s.AfterImage;
    case kWidgetWaterDraw: return &s.WaterDraw;
    case kWidgetReflect: return &s.Reflect;
    case kWidgetFlash: return &s.Flash;
    default: return nullptr;
  }
}

// Works on a copy because SettingOf needs a record it may hand out for writing.
int32_t SettingValue(const SettingsRecord& s, int32_t w) {
  SettingsRecord copy = s;
  const int32_t* p = SettingOf(copy, w);
  return p != nullptr ? *p : 0;
}

struct BarRange {
  int32_t lo, hi;
};

// These limits match the ones ReadSettings enforces; a value outside those would be replaced by a
// default at the next read.
BarRange RangeOf(int32_t w) {
  switch (w) {
    case kWidgetQuality: return {0, 5};
    case kWidgetLightPower:
    case kWidgetLightRange: return {1, 8};
    case kWidgetStartTime: return {5, 100};
    case kWidgetFrameRate: return {0, 2};
    case kWidgetAfterImage: return {0, 192};
    default: return {0, 1};
  }
}

// One arrow press: each arrow moves the thumb one step towards itself,
// clamped to the setting's range. FrameRate's bar runs from 2 on the left to
// 0 on the right.
void StepBar(SettingsRecord& s, int32_t w, bool rightArrow) {
  int32_t* v = SettingOf(s, w);
  if (v == nullptr) return;
  int32_t step = rightArrow ? 1 : -1;
  if (w == kWidgetFrameRate) step = -step;
  const BarRange r = RangeOf(w);
  *v = std::clamp(*v + step, r.lo, r.hi);
}

// Stands in when the host gave no message boxes, since WriteSettings takes a reference.
class SilentMessages final : public MessageBoxes {
 public:
  void Show(std::string_view, std::string_view) override {}
};

void Repaint(SettingsDialog& d) { PaintSettingsDialog(d); }

// The result goes to the window only; the quit request carries 0 in either case.
void EndWithQuit(SettingsDialog& d, int result) {
  if (d.window != nullptr) d.window->EndDialog(result);
  if (d.quit != nullptr) d.quit->PostQuit(0);
}

// A drag lasts only while the pointer stays on the bar where it began; leaving the bar ends it
// even with the button held. Over the bar's arrows the drag goes on but the value stands still.
void OnPointerMove(SettingsDialog& d, int32_t x, int32_t y) {
  const int32_t w = FindWidgetAt(d, x, y);
  // The w > 0 test matters because draggedBar is 0 without a drag, which equals the number for no
  // widget.
  if (w == d.draggedBar && w > 0) {
    if (x >= kTrackLeft && x <= kTrackRight) {
      *SettingOf(d.settings, w) = BarValueAt(w, x);
      Repaint(d);
    }
  } else {
    d.draggedBar = 0;
  }
  // Repaints only when the hovered widget changes, not on each movement.
  if (w != d.hoveredWidget) {
    d.hoveredWidget = w;
    Repaint(d);
  }
}

void OnButtonDown(SettingsDialog& d, int32_t x, int32_t y) {
  const int32_t w = FindWidgetAt(d, x, y);
  if (w == kWidgetSet) {
    SilentMessages silent;
    // WriteSettings reports a failure through the message object itself; the dialog ends either
    // way.
    WriteSettings(d.settingsDir, d.settings, d.messages != nullptr ? *d.messages : silent);
    EndWithQuit(d, kCommandOk);
    return;
  }
  // The edited record is dropped without being written.
  if (w == kWidgetCancel) {
    EndWithQuit(d, kCommandCancel);
    return;
  }
  if (IsToggle(w)) {
    int32_t* v = SettingOf(d.settings, w);
    *v = *v == 0 ? 1 : 0;
    Repaint(d);
    return;
  }
  // A press on an arrow moves one step and starts no drag; a press on the track jumps to that
  // value and does.
  if (IsBar(w)) {
    if (x < kTrackLeft) {
      StepBar(d.settings, w, false);
      Repaint(d);
    } else if (x > kTrackRight) {
      StepBar(d.settings, w, true);
      Repaint(d);
    } else {
      *SettingOf(d.settings, w) = BarValueAt(w, x);
      Repaint(d);
      d.draggedBar = w;
    }
  }
}

}  // namespace

// Maps a setting's range to 0..100 in integer steps: LightPower 4 gives 300 / 7 = 42, StartTime 30
// gives 2500 / 95 = 26.
int32_t BarPosition(const SettingsRecord& s, int32_t w) {
  const int32_t v = SettingValue(s, w);
  switch (w) {
    case kWidgetQuality: return v * 20;
    case kWidgetLightPower:
    case kWidgetLightRange: return (v * 100 - 100) / 7;
    case kWidgetStartTime: return (v * 100 - 500) / 95;
    // Runs backwards: 0, 1 and 2 give 100, 50 and 0.
    case kWidgetFrameRate: return 100 - v * 100 / 2;
    case kWidgetAfterImage: return v * 100 / 192;
    default: return 0;
  }
}

// Each formula maps the track's ends, 108 and 242, to the ends of the setting's range. The result
// is not clamped, so x must already lie on the track.
int32_t BarValueAt(int32_t w, int32_t x) {
  switch (w) {
    // The same as (5 * (x - 108) + 65) / 134. The added 65 is about half a step, so the value
    // changes roughly midway between two positions: x = 121 gives 0 and x = 122 gives 1.
    case kWidgetQuality: return (5 * x - 475) / 134;
    case kWidgetLightPower:
    case kWidgetLightRange: return 7 * (x - 99) / 134 + 1;
    case kWidgetStartTime: return 95 * (x - 108) / 134 + 5;
    // The numerator is negative on the whole track, and division truncates towards zero: 108..141
    // give 2, 142..208 give 1 and 209..242 give 0.
    case kWidgetFrameRate: return 2 * (75 - x) / 134 + 2;
    case kWidgetAfterImage: return 192 * (x - 108) / 134;
    default: return 0;
  }
}

std::string BarValueText(const SettingsRecord& s, int32_t w) {
  static constexpr const char* kQualityNames[6] = {"Lowest", "Low", "Normal", "High", "Higher", "Highest"};
  char text[32];
  const int32_t v = SettingValue(s, w);
  switch (w) {
    case kWidgetQuality:
      // The range test guards the array for a record that did not come through ReadSettings.
      return v >= 0 && v <= 5 ? kQualityNames[v] : "";
    case kWidgetLightPower:
    case kWidgetLightRange:
    case kWidgetAfterImage:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
      return text;
    case kWidgetStartTime:
      std::snprintf(text, sizeof text, "%d/30Sec", static_cast<int>(v));
      return text;
    // FrameRate 0, 1 and 2 read 1/30Sec, 1/15Sec and 1/10Sec.
    case kWidgetFrameRate:
      // A record built by hand could hold -1; never divide by zero.
      std::snprintf(text, sizeof text, "1/%dSec", v + 1 != 0 ? static_cast<int>(30 / (v + 1)) : 0);
      return text;
    default:
      return "";
  }
}

// Draws the frame, an arrow box at each end and the thumb at p percent. The boxes are h / 2 wide,
// 8 pixels for the height of 16 used here, which is where the track limits 108 and 242 come from.
void DrawBar(gdi::Canvas& c, int32_t l, int32_t t, int32_t w, int32_t h, int32_t p) {
  c.Rectangle(l, t, l + w, t + h);
  c.Rectangle(l, t, l + h / 2, t + h);
  c.Rectangle(l + w - h / 2, t, l + w, t + h);
  const int32_t d = (h - 1) / 2;
  c.MoveTo(l + d - 1, t);
  c.LineTo(l + d - 1, t + h - 2);
  c.LineTo(l, t + h - 2);
  c.MoveTo(l + w - 2, t);
  c.LineTo(l + w - 2, t + h - 2);
  c.LineTo(l + w - 1 - d, t + h - 2);
  // The thumb's travel. With l = 100, w = 150 and h = 16 it is 119 pixels, so the thumb's left
  // edge goes from 108 at p = 0 to 227 at p = 100.
  const int32_t k = p * (w - 2 * h + 1) / 100;
  const int32_t xr = l + k + 3 * d + 1;
  c.MoveTo(xr, t);
  c.LineTo(xr, t + h - 1);
  c.Rectangle(l + d + k + 1, t, xr, t + h - 1);
}

void DrawRaisedButton(gdi::Canvas& c, int32_t l, int32_t t, int32_t w, int32_t h, std::string_view text) {
  c.Rectangle(l, t, l + w, t + h);
  c.MoveTo(l + 1, t + h - 2);
  c.LineTo(l + w - 2, t + h - 2);
  c.LineTo(l + w - 2, t + 1);
  c.TextOut(l + 4, t + 2, text);
}

// The inner line runs along the top and left instead of the bottom and right, and the text sits
// one pixel further right and down, so the button looks pressed.
void DrawSunkenButton(gdi::Canvas& c, int32_t l, int32_t t, int32_t w, int32_t h, std::string_view text) {
  c.Rectangle(l, t, l + w, t + h);
  c.MoveTo(l + w - 2, t + 1);
  c.LineTo(l + 1, t + 1);
  c.LineTo(l + 1, t + h - 2);
  c.TextOut(l + 5, t + 3, text);
}

// Before the first paint all rectangles have zero size and nothing is hit. A bar with left 100 and
// width 150 is hit for x from 101 to 249.
int32_t FindWidgetAt(const SettingsDialog& d, int32_t x, int32_t y) {
  for (size_t i = 0; i < d.hitTable.size(); ++i) {
    const HitRect& r = d.hitTable[i];
    // 64-bit sums: a hand-made table cannot overflow the comparison.
    if (r.left < x && int64_t{x} < int64_t{r.left} + r.width && r.top < y && int64_t{y} < int64_t{r.top} + r.height) {
      return static_cast<int32_t>(i) + 1;
    }
  }
  return kWidgetNone;
}

// Repaints everything each time. Without a window the image and the hit table are still brought up
// to date.
void PaintSettingsDialog(SettingsDialog& d) {
  const int32_t width = std::max(d.clientWidth, int32_t{0});
  const int32_t height = std::max(d.clientHeight, int32_t{0});
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (d.image.size() != size) d.image.assign(size, 0);  // once, unless the client size changes
  gdi::PixelImage image{d.image.data(), width, height, width};
  gdi::Canvas c(image);

  c.SetFillColour(kDialogFill);
  // Covers the whole client area, so nothing of the previous picture remains in the reused buffer.
  c.Rectangle(0, 0, width, height);
  c.SelectFont(d.font);
  c.SetTextColour(0);

  // Draws one widget with the hover fill when it is hovered, and records its
  // hit rectangle.
  auto widget = [&](int32_t w) {
    const WidgetLayout& lay = kLayout[w - 1];
    const HitRect& r = lay.rect;
    if (lay.label != nullptr) c.TextOut(lay.labelX, lay.labelY, lay.label);
    c.SetFillColour(w == d.hoveredWidget ? kDialogHoverFill : kDialogFill);
    if (IsBar(w)) {
      DrawBar(c, r.left, r.top, r.width, r.height, BarPosition(d.settings, w));
    } else if (IsToggle(w)) {
      // Only exactly 1 shows as On; any other value shows as Off.
      if (SettingValue(d.settings, w) == 1) {
        DrawSunkenButton(c, r.left, r.top, r.width, r.height, "On");
      } else {
        DrawRaisedButton(c, r.left, r.top, r.width, r.height, "Off");
      }
    } else {
      DrawRaisedButton(c, r.left, r.top, r.width, r.height, w == kWidgetSet ? "SET" : "Cancel");
    }
    // The value text lies outside the bar's rectangle and is drawn with the plain fill selected
    // again.
    c.SetFillColour(kDialogFill);
    if (IsBar(w)) c.TextOut(kValueTextX, r.top, BarValueText(d.settings, w));
    d.hitTable[static_cast<size_t>(w - 1)] = r;
  };
  for (int32_t w = kWidgetQuality; w <= kWidgetFlash; ++w) widget(w);

  if (d.window != nullptr) d.window->Present(image);
}

// Starts from the template's size, 195 x 137 units or 293 x 206 pixels, and enlarges it where the
// font needs more room.
void DialogClientSize(const gdi::Font& font, int32_t& width, int32_t& height) {
  const auto& t = resources::kSettingsDialogTemplate;
  width = resources::DialogUnitsToPixelsX(t.widthUnits);
  height = resources::DialogUnitsToPixelsY(t.heightUnits);

  // Never smaller than what is drawn: the widgets end at x 279 and y 194, and
  // the value texts start at x 260. A margin as wide as the labels' keeps
  // the widest text off the border.
  constexpr int32_t kMargin = 4;
  // Nine digits' width is the least room kept for the value texts.
  int32_t textWidth = 9 * font.TextWidth("0");
  SettingsRecord s;
  for (int32_t w = kWidgetQuality; w <= kWidgetFlash; ++w) {
    if (!IsBar(w)) continue;
    // Measures the text of each value a bar can take, so that no later setting can outgrow the
    // window.
    const BarRange r = RangeOf(w);
    for (int32_t v = r.lo; v <= r.hi; ++v) {
      *SettingOf(s, w) = v;
      textWidth = std::max(textWidth, font.TextWidth(BarValueText(s, w)));
    }
  }
  // The lowest text is a button's, two pixels below the buttons' top (175).
  const int32_t lowest = std::max(195, 177 + font.CellHeight()) + kMargin;
  // The value texts decide the width once they are wider than 29 pixels, as 260 + 29 + 4 is the
  // template's 293.
  width = std::max({width, 280 + kMargin, kValueTextX + textWidth + kMargin});
  height = std::max(height, lowest);
}

bool ScreenSaverConfigureDialog(SettingsDialog& d, const DialogEvent& e) {
  switch (e.type) {
    case DialogEventType::Init:
      ReadSettings(d.settingsDir, d.settings, d.params);
      return true;
    case DialogEventType::Paint:
      PaintSettingsDialog(d);
      return false;
    case DialogEventType::PointerMove:
      OnPointerMove(d, e.x, e.y);
      return false;
    case DialogEventType::ButtonDown:
      OnButtonDown(d, e.x, e.y);
      return false;
    case DialogEventType::ButtonUp:
      // A release ends the drag wherever the pointer is.
      d.draggedBar = 0;
      return false;
    case DialogEventType::Command:
      // A command from the window only ends the dialog; unlike the drawn buttons it neither writes
      // the settings nor posts a quit.
      if (e.command == kCommandOk || e.command == kCommandCancel) {
        if (d.window != nullptr) d.window->EndDialog(e.command);
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace lv
