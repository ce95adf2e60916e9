/*
 * Computes where the parts of a message box go, tests points against its OK button and paints it.
 * LayOutMessageBox measures the text with a font, and the other two functions work from the layout
 * it returns, so drawing needs the same font and text. Measuring and drawing split the text
 * through ForEachLine, which keeps their line counts equal.
 */
#include "platform/gdi/message_box_picture.h"

#include <algorithm>

namespace lv::gdi {

namespace {

constexpr int32_t kTextMargin = 20;
constexpr int32_t kBandPadding = 12;
constexpr int32_t kOkWidth = 80;
constexpr int32_t kOkHeight = 24;
constexpr int32_t kMinWidth = 240;
constexpr int32_t kMaxWidth = 2000;
constexpr int32_t kMaxLines = 40;

constexpr uint32_t kTextArea = Rgb(255, 255, 255);
constexpr uint32_t kBand = Rgb(240, 240, 240);
constexpr uint32_t kOkBorder = Rgb(0, 120, 215);
constexpr uint32_t kOkFill = Rgb(225, 225, 225);
constexpr uint32_t kOkPressedFill = Rgb(204, 228, 247);
constexpr uint32_t kInk = Rgb(0, 0, 0);
constexpr std::string_view kOkText = "OK";

// Calls f(line) for each line of text, at most kMaxLines.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  // Empty text still gives one empty line, and a final newline adds one; lines past the limit are
  // dropped.
  int32_t count = 0;
  while (count < kMaxLines) {
    const size_t end = text.find('\n');
    f(text.substr(0, end));
    ++count;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

MessageBoxLayout LayOutMessageBox(const Font& font, std::string_view text) {
  MessageBoxLayout l;
  int32_t widest = 0;
  ForEachLine(text, [&](std::string_view line) {
    widest = std::max(widest, font.TextWidth(line));
    ++l.lineCount;
  });
  const int32_t cell = std::clamp(font.CellHeight(), 1, 256);
  l.textLeft = kTextMargin;
  l.textTop = kTextMargin;
  l.bandTop = l.textTop + l.lineCount * cell + kTextMargin;
  l.okWidth = std::max(kOkWidth, font.TextWidth(kOkText) + 16);
  l.okHeight = std::max(kOkHeight, cell + 8);
  l.width = std::clamp(widest + 2 * kTextMargin, kMinWidth, kMaxWidth);
  l.height = l.bandTop + l.okHeight + 2 * kBandPadding;
  l.okLeft = l.width - kBandPadding - l.okWidth;
  l.okTop = l.bandTop + kBandPadding;
  return l;
}

bool OnOkButton(const MessageBoxLayout& l, int32_t x, int32_t y) {
  // Right and bottom edges are exclusive, matching the filled pixels: a button at 148, 80 wide,
  // takes x from 148 to 227.
  return x >= l.okLeft && x < l.okLeft + l.okWidth && y >= l.okTop && y < l.okTop + l.okHeight;
}

void DrawMessageBox(PixelImage image, const MessageBoxLayout& l, const Font& font, std::string_view text,
                    bool pressed) {
  Canvas canvas(image);
  canvas.FillRect(0, 0, l.width, l.bandTop, kTextArea);
  canvas.FillRect(0, l.bandTop, l.width, l.height, kBand);
  canvas.SelectFont(&font);
  canvas.SetTextColour(kInk);
  int32_t y = l.textTop;
  ForEachLine(text, [&](std::string_view line) {
    canvas.TextOut(l.textLeft, y, line);
    y += font.CellHeight();
  });
  const int32_t right = l.okLeft + l.okWidth, bottom = l.okTop + l.okHeight;
  canvas.FillRect(l.okLeft, l.okTop, right, bottom, kOkBorder);
  // Filling one pixel further in leaves the first fill visible as the border.
  canvas.FillRect(l.okLeft + 1, l.okTop + 1, right - 1, bottom - 1, pressed ? kOkPressedFill : kOkFill);
  // The label moves a pixel right and down while the button is held.
  const int32_t shift = pressed ? 1 : 0;
  canvas.TextOut(l.okLeft + (l.okWidth - font.TextWidth(kOkText)) / 2 + shift,
                 l.okTop + (l.okHeight - font.CellHeight()) / 2 + shift, kOkText);
}

}  // namespace lv::gdi
