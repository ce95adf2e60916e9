// The settings dialog's window template: caption, place, size in dialog units
// of its font, and frame. The template's font only sizes the window; the
// dialog draws its texts with its own font.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

namespace lv::resources {

using DialogTemplate = lv::DialogTemplate;

inline constexpr DialogTemplate kSettingsDialogTemplate{
    2003, "Orun_kel's Lumivanta Ver2.1.0 Option", 0, 0, 195, 137, "ＭＳ Ｐゴシック", 9, true, true, false, true};

// Base units of the template font at 96 dpi: a dialog unit is a quarter of
// the average character width across and an eighth of the character height
// down. These are the classic values of a 9-point Japanese UI face (12 pixel
// cell, 6 pixel average width), fixed here so that the window's size does
// not depend on which face happens to be installed.
inline constexpr int32_t kTemplateBaseUnitX = 6;
inline constexpr int32_t kTemplateBaseUnitY = 12;

// Dialog units to pixels, rounded to the nearest pixel (halves up).
constexpr int32_t DialogUnitsToPixelsX(int32_t units) { return (units * kTemplateBaseUnitX * 2 + 4) / 8; }
constexpr int32_t DialogUnitsToPixelsY(int32_t units) { return (units * kTemplateBaseUnitY * 2 + 8) / 16; }

}  // namespace lv::resources
