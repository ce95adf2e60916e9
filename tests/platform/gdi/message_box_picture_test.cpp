// The message box's own picture: its size follows the text, the OK button
// sits in the band below it, and drawing stays inside the box.
#include "platform/gdi/message_box_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/fonts.h"

namespace lv::gdi {
namespace {

// Every byte is an 8x16 block of ink.
class BlockFont final : public Font {
 public:
  // A fixed cell of 16 pixels lets the tests below work out heights by hand: each further line of
  // text adds exactly 16.
  int32_t CellHeight() const override { return 16; }
  // Counts bytes, line breaks included, so the widths expected below hold only if the text is
  // split into lines before it is measured.
  int32_t TextWidth(std::string_view utf8) const override { return static_cast<int32_t>(utf8.size()) * 8; }
  void DrawText(PixelImage& image, int32_t x, int32_t y, std::string_view utf8, uint32_t colour) const override {
    Canvas(image).FillRect(x, y, x + TextWidth(utf8), y + 16, colour);
  }
};

// The width is the widest line plus 40, kept between 240 and 2000: 40 letters give 40 * 8 + 40 =
// 360, while "short" gives 80 and is raised to 240. One line makes the box 104 high and each
// further line adds 16, so 40 lines give 104 + 39 * 16 = 728.
TEST(MessageBoxPicture, SizeFollowsTheTextWithinLimits) {
  const struct {
    std::string text;
    int32_t width, height, lines;
  } cases[] = {
      {"", 240, 104, 1},
      {"short", 240, 104, 1},
      {std::string(40, 'w'), 360, 104, 1},
      {"a\nbb\nccc", 240, 136, 3},
      {std::string(1000, 'w'), 2000, 104, 1},    // no wider than 2000
      {std::string(100, '\n'), 240, 728, 40},   // at most 40 lines
  };
  const BlockFont font;
  for (const auto& c : cases) {
    // Cut to 12 bytes so that the case of 1000 letters doesn't flood a failure report.
    SCOPED_TRACE(c.text.substr(0, 12));
    const MessageBoxLayout l = LayOutMessageBox(font, c.text);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.lineCount, c.lines);
    // OK: in the band, 12 pixels from the right and bottom edges.
    EXPECT_GE(l.okTop, l.bandTop);
    EXPECT_EQ(l.okLeft + l.okWidth, l.width - 12);
    EXPECT_EQ(l.okTop + l.okHeight, l.height - 12);
    // The band starts 20 pixels below the last line that is kept, so the cap on lines also limits
    // where the button goes.
    EXPECT_EQ(l.bandTop, l.textTop + l.lineCount * 16 + 20);
  }
}

// The rectangle is half-open: the left and top edges belong to the button, right and bottom are
// the first coordinates past it. Each edge is tried on both sides.
TEST(MessageBoxPicture, OkButtonHitsItsRectangleOnly) {
  const BlockFont font;
  const MessageBoxLayout l = LayOutMessageBox(font, "text");
  const int32_t right = l.okLeft + l.okWidth, bottom = l.okTop + l.okHeight;
  const struct {
    int32_t x, y;
    bool on;
  } cases[] = {
      {l.okLeft, l.okTop, true},        {right - 1, bottom - 1, true}, {l.okLeft + 40, l.okTop + 12, true},
      {l.okLeft - 1, l.okTop, false},   {right, l.okTop, false},       {l.okLeft, l.okTop - 1, false},
      {l.okLeft, bottom, false},        {0, 0, false},                 {-5, -5, false},
  };
  for (const auto& c : cases) EXPECT_EQ(OnOkButton(l, c.x, c.y), c.on) << c.x << "," << c.y;
}

TEST(MessageBoxPicture, DrawsTextButtonAndPressedStateInsideTheBox) {
  // A marker for pixels nobody wrote. The test works only while the box itself never draws in this
  // colour.
  constexpr uint32_t kOutside = 0x123456;
  const BlockFont font;
  const std::string text = "one\ntwo lines";
  const MessageBoxLayout l = LayOutMessageBox(font, text);
  // Three spare columns, and two spare rows below, catch drawing that runs past the box's right or
  // bottom edge.
  const int32_t pitch = l.width + 3;
  auto draw = [&](bool pressed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(pitch * (l.height + 2)), kOutside);
    DrawMessageBox(PixelImage{pixels.data(), l.width + 3, l.height + 2, pitch}, l, font, text, pressed);
    return pixels;
  };
  const std::vector<uint32_t> up = draw(false), down = draw(true);
  auto at = [&](const std::vector<uint32_t>& p, int32_t x, int32_t y) { return p[static_cast<size_t>(y * pitch + x)]; };

  int32_t ink = 0, changed = 0;
  for (int32_t y = 0; y < l.height + 2; ++y) {
    for (int32_t x = 0; x < pitch; ++x) {
      const bool inBox = x < l.width && y < l.height;
      // Checks both ways: every pixel of the box is painted, and no pixel outside it is touched.
      EXPECT_EQ(at(up, x, y) == kOutside, !inBox) << x << "," << y;
      // Text ink is colour 0. Rows from bandTop down are left out, so the button's own drawing
      // isn't counted.
      if (y < l.bandTop && inBox && at(up, x, y) == 0) {
        ++ink;
        // Ink only where the lines are.
        EXPECT_TRUE(y >= l.textTop && y < l.textTop + 32 && x >= l.textLeft) << x << "," << y;
      }
      if (at(up, x, y) != at(down, x, y)) {
        ++changed;
        EXPECT_TRUE(OnOkButton(l, x, y)) << "pressing changed " << x << "," << y;
      }
    }
  }
  // "one" and "two lines" are 3 and 9 blocks of 8x16, 1536 pixels in all. Clipped or overlapping
  // text would give fewer.
  EXPECT_EQ(ink, (3 + 9) * 8 * 16);
  EXPECT_GT(changed, 0);
}

TEST(MessageBoxPicture, TheJapaneseMessageFitsWithTheInstalledFace) {
  FontRequest r;
  r.family = "MS UI Gothic";
  r.pixelHeight = 16;
  r.language = "ja";
  std::string error;
  const std::unique_ptr<Font> font = OpenFont(r, &error);
  if (!font) GTEST_SKIP() << error;
  const std::string text = "設定が書き込めなかったです(/_;)";
  const MessageBoxLayout l = LayOutMessageBox(*font, text);
  EXPECT_LE(l.textLeft + font->TextWidth(text), l.width - 20);
  std::vector<uint32_t> pixels(static_cast<size_t>(l.width * l.height));
  DrawMessageBox(PixelImage{pixels.data(), l.width, l.height, l.width}, l, *font, text, false);
  int32_t inked = 0, lastColumn = 0;
  for (int32_t y = 0; y < l.bandTop; ++y) {
    for (int32_t x = 0; x < l.width; ++x) {
      // The buffer starts as zeros, so a pixel the box failed to paint would count as ink too.
      if (pixels[static_cast<size_t>(y * l.width + x)] != Rgb(255, 255, 255)) {
        ++inked;
        lastColumn = std::max(lastColumn, x);
      }
    }
  }
  // Sixteen full-width characters leave a good deal of ink, and the last of
  // them is drawn, not cut off.
  EXPECT_GT(inked, 400);
  // The 12 pixels of slack allow for a last glyph whose ink stops short of its advance width.
  EXPECT_GT(lastColumn, l.textLeft + font->TextWidth(text) - 12);
}

}  // namespace
}  // namespace lv::gdi
