/*
 * Opens fonts through OpenFont and checks measured widths, drawn pixels and error texts. Results
 * depend on the faces installed on the machine, so the drawing tests skip when none can be opened
 * and compare bounds, ink counts or slant rather than exact glyph pictures. The tests of bad
 * requests need no face and always run.
 */
#include "platform/gdi/fonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv::gdi {
namespace {

// A middle value leaves room for each channel to move either way, so both red and black text show
// up against it.
constexpr uint32_t kGrey = Rgb(128, 128, 128);

struct Image {
  std::vector<uint32_t> pixels;
  PixelImage view;
  // pixels is declared before view and so is built first, which makes data() valid here. A copied
  // Image would keep a view of the original's pixels.
  Image(int32_t w, int32_t h, uint32_t fill = kGrey) : pixels(static_cast<size_t>(w * h), fill), view{pixels.data(), w, h, w} {}
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * view.pitch + x)]; }
  int Changed(uint32_t background = kGrey) const {
    int n = 0;
    for (uint32_t p : pixels) n += p != background;
    return n;
  }
};

// Drops the error text, as callers only need to know whether a face was found.
std::unique_ptr<Font> OpenOrNull(const FontRequest& r) {
  std::string error;
  return OpenFont(r, &error);
}

FontRequest LatinRequest() {
  FontRequest r;
  r.family = "DejaVu Sans";
  r.pixelHeight = 20;
  return r;
}

// Tests change single fields on a copy of this request, so that a difference in the result comes
// from that field.
FontRequest DialogRequest() {
  FontRequest r;
  r.family = "MS ゴシック";
  r.pixelHeight = 16;
  r.weight = 700;
  r.fixedPitch = true;
  r.language = "ja";
  return r;
}

TEST(Fonts, TextStaysInsideItsCellAndIsAntiAliased) {
  auto font = OpenOrNull(LatinRequest());
  if (!font) GTEST_SKIP() << "no Latin face installed";
  EXPECT_EQ(font->CellHeight(), 20);
  Image img(80, 40);
  const int32_t x = 10, y = 10;
  const int32_t width = font->TextWidth("Hog");
  ASSERT_GT(width, 0);
  font->DrawText(img.view, x, y, "Hog", Rgb(255, 0, 0));
  bool partial = false;
  int ink = 0;
  for (int32_t py = 0; py < 40; ++py) {
    for (int32_t px = 0; px < 80; ++px) {
      const uint32_t c = img.At(px, py);
      if (c == kGrey) continue;
      ++ink;
      EXPECT_GE(py, y) << px << "," << py;
      EXPECT_LT(py, y + 20) << px << "," << py;
      // Allows one pixel of spill on each side of the measured width: with x = 10, ink may cover
      // columns 9 to 10 + width.
      EXPECT_GE(px, x - 1) << px << "," << py;
      EXPECT_LE(px, x + width) << px << "," << py;
      if (c != Rgb(255, 0, 0)) partial = true;
      // Blending towards red never lowers red nor raises green or blue.
      EXPECT_GE(c >> 16, 128u);
      EXPECT_LE((c >> 8) & 0xFF, 128u);
    }
  }
  // Without a minimum of ink, the bounds checks above would pass on an empty picture.
  EXPECT_GT(ink, 20);
  EXPECT_TRUE(partial) << "expected anti-aliased edges";
}

TEST(Fonts, NeverWritesOutsideTheImage) {
  auto font = OpenOrNull(LatinRequest());
  if (!font) GTEST_SKIP() << "no Latin face installed";
  // A 6x6 view in the middle of a 20x20 buffer: the rest is guard.
  std::vector<uint32_t> memory(400, kGrey);
  // Starts at index 147, row 7 and column 7, and keeps the buffer's pitch of 20, so the view
  // covers rows and columns 7 to 12.
  PixelImage view{memory.data() + 7 * 20 + 7, 6, 6, 20};
  // Text crosses the view's edges from several sides. At the extreme values, adding a glyph offset
  // to the position could overflow 32 bits.
  const int32_t places[][2] = {{-8, -8}, {-3, 0}, {2, -12}, {4, 4}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}};
  for (auto [x, y] : places) font->DrawText(view, x, y, "W@gj", 0);
  for (int32_t py = 0; py < 20; ++py) {
    for (int32_t px = 0; px < 20; ++px) {
      const bool inside = px >= 7 && px < 13 && py >= 7 && py < 13;
      if (!inside) {
        EXPECT_EQ(memory[static_cast<size_t>(py * 20 + px)], kGrey) << px << "," << py;
      }
    }
  }
}

TEST(Fonts, MalformedTextIsDrawnWithoutFault) {
  auto font = OpenOrNull(LatinRequest());
  if (!font) GTEST_SKIP() << "no Latin face installed";
  Image img(60, 30);
  const char* samples[] = {"\xff", "\xe3\x81", "a\xc0\x80z", "\xf4\x90\x80\x80", "\xed\xa0\x80", ""};
  for (const char* s : samples) {
    font->DrawText(img.view, 2, 2, s, 0);
    // Only survival and a width that is not negative are required; what gets drawn for such text
    // is left open.
    EXPECT_GE(font->TextWidth(s), 0);
  }
}

TEST(Fonts, JapaneseFixedPitchFaceWithBold) {
  auto bold = OpenOrNull(DialogRequest());
  if (!bold) GTEST_SKIP() << "no Japanese face installed";
  FontRequest regularRequest = DialogRequest();
  regularRequest.weight = 400;
  auto regular = OpenOrNull(regularRequest);
  // A failure here is an error, not a skip, because the same request with a heavier weight has
  // just succeeded.
  ASSERT_TRUE(regular);
  EXPECT_EQ(bold->CellHeight(), 16);
  // Fixed pitch: narrow and wide Latin letters take the same room.
  EXPECT_EQ(bold->TextWidth("iiii"), bold->TextWidth("WWWW"));
  // Both strings have four characters, so this shows that Japanese characters take wider cells
  // than Latin ones even in a fixed pitch face.
  EXPECT_GT(bold->TextWidth("光の強さ"), bold->TextWidth("ABCD"));

  Image a(120, 20), b(120, 20);
  regular->DrawText(a.view, 0, 0, "光の強さ", 0);
  bold->DrawText(b.view, 0, 0, "光の強さ", 0);
  EXPECT_GT(a.Changed(), 30);
  EXPECT_GT(b.Changed(), a.Changed()) << "bold should put down more ink";
}

TEST(Fonts, ItalicRequestSlantsWithOrWithoutAnItalicFace) {
  // The Latin request finds an oblique face; the Japanese faces have none,
  // so their slant is made by shearing the outlines.
  FontRequest latin = LatinRequest();
  latin.family = "Arial Black";
  latin.weight = 700;
  FontRequest japanese = DialogRequest();
  int tried = 0;
  for (FontRequest upright : {latin, japanese}) {
    // Matches the 40 rows of the image below, so that the row bands 5 to 11 and 22 to 29 cross the
    // upper and lower parts of the letter.
    upright.pixelHeight = 40;
    FontRequest slanted = upright;
    slanted.italic = true;
    auto u = OpenOrNull(upright);
    auto s = OpenOrNull(slanted);
    if (!u || !s) continue;
    ++tried;
    // The top of an "l" leans right of its foot.
    auto meanInkX = [](const Font& f, int32_t row0, int32_t row1) {
      Image img(60, 40);
      f.DrawText(img.view, 10, 0, "l", 0);
      long sum = 0, n = 0;
      for (int32_t y = row0; y < row1; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
          // The comma keeps both updates under the if, so background pixels affect neither the sum
          // nor the count.
          if (img.At(x, y) != kGrey) sum += x, ++n;
        }
      }
      return n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
    };
    // Subtracting the lower mean from the upper one removes the letter's position and leaves its
    // lean. Means of 16 above and 13 below give 3, which passes if the upright lean is under 1.5.
    // Comparing with the upright face also cancels any lopsidedness in the letter's own shape.
    const double uprightLean = meanInkX(*u, 5, 12) - meanInkX(*u, 22, 30);
    const double slantedLean = meanInkX(*s, 5, 12) - meanInkX(*s, 22, 30);
    EXPECT_GT(slantedLean, uprightLean + 1.5) << upright.family;
  }
  // One usable pair is enough for the test to count; it skips only when neither request could be
  // opened both ways.
  if (tried == 0) GTEST_SKIP() << "no face installed";
}

TEST(Fonts, BadRequestsGiveClearErrors) {
  struct Case {
    FontRequest request;
    const char* mustMention;
  };
  // Each request spoils a single field of a normal one, so the error can only be about that field.
  // For the unknown language, the message must name a font package.
  FontRequest noLanguage = LatinRequest();
  noLanguage.language = "zz";
  FontRequest zeroHeight = LatinRequest();
  zeroHeight.pixelHeight = 0;
  FontRequest negative = LatinRequest();
  negative.pixelHeight = -16;
  const Case cases[] = {{noLanguage, "fonts-dejavu-core"}, {zeroHeight, "height"}, {negative, "height"}};
  for (const Case& k : cases) {
    std::string error;
    EXPECT_EQ(OpenFont(k.request, &error), nullptr);
    EXPECT_NE(error.find(k.mustMention), std::string::npos) << error;
  }
  // The error pointer is optional: failure must still come back as null without it.
  EXPECT_EQ(OpenFont(zeroHeight, nullptr), nullptr);
}

}  // namespace
}  // namespace lv::gdi
