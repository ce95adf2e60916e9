// The picture of a message box drawn by the program itself: the text in a
// white area and one OK button in a grey band below it, at 1x; the window
// around it enlarges it by its scale.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/canvas.h"

namespace lv::gdi {

struct MessageBoxLayout {
  int32_t width = 0, height = 0;
  int32_t textLeft = 0, textTop = 0, lineCount = 0;
  int32_t bandTop = 0;  // the button band runs from here to the bottom
  int32_t okLeft = 0, okTop = 0, okWidth = 0, okHeight = 0;
};

// The size and places for text (lines split at line feeds) in font. The box
// is never smaller than the OK button needs nor wider than 2000 pixels.
MessageBoxLayout LayOutMessageBox(const Font& font, std::string_view text);

// True when (x, y) lies on the OK button.
bool OnOkButton(const MessageBoxLayout& layout, int32_t x, int32_t y);

// Draws the whole box into image, which is at least layout.width x
// layout.height; pressed shows the button held down.
void DrawMessageBox(PixelImage image, const MessageBoxLayout& layout, const Font& font, std::string_view text,
                    bool pressed);

}  // namespace lv::gdi
