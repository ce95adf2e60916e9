/*
 * Draws through Canvas onto small boards and compares the resulting pixels with expected pictures
 * or values. Board supplies the pixel memory and turns it into text, and its guard band reveals
 * writes that clipping should have stopped. Text output is the exception: there a recording font
 * stands in for a real one, and the arguments it receives are compared instead.
 */
#include "platform/gdi/canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace lv::gdi {
namespace {

// Must differ from black and from kFill, or Map could not tell untouched pixels from drawn ones.
constexpr uint32_t kBack = Rgb(10, 20, 30);
constexpr uint32_t kFill = Rgb(200, 100, 50);

// An image with a guard band around it (a wider pitch and spare rows), so a
// write outside the image shows up in the guard.
struct Board {
  // image points into memory, so a copied Board would still draw into and read from the original's
  // pixels.
  int32_t width, height;
  static constexpr int32_t kGuard = 3;
  std::vector<uint32_t> memory;
  PixelImage image;

  Board(int32_t w, int32_t h) : width(w), height(h) {
    const int32_t pitch = w + 2 * kGuard;
    memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(h + 2 * kGuard), kBack);
    // Skips the guard rows and then the guard columns. For a 4 by 3 board the pitch is 10 and the
    // first pixel is memory[33].
    image = {memory.data() + kGuard * pitch + kGuard, w, h, pitch};
  }
  uint32_t At(int32_t x, int32_t y) const { return image.pixels[y * image.pitch + x]; }
  // Detects a stray write by its colour, so one in kBack itself would pass unnoticed.
  bool GuardUntouched() const {
    const int32_t pitch = image.pitch;
    for (int32_t y = 0; y < height + 2 * kGuard; ++y) {
      for (int32_t x = 0; x < pitch; ++x) {
        const bool inside = y >= kGuard && y < kGuard + height && x >= kGuard && x < kGuard + width;
        if (!inside && memory[static_cast<size_t>(y * pitch + x)] != kBack) return false;
      }
    }
    return true;
  }
  // '.' background, '#' black, 'o' the fill colour, '?' anything else.
  std::string Map() const {
    std::string s;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t c = At(x, y);
        s += c == kBack ? '.' : c == 0 ? '#' : c == kFill ? 'o' : '?';
      }
      s += '\n';
    }
    return s;
  }
};

TEST(CanvasRectangle, OutlineOnLeftToRightMinusOneAndFillInside) {
  Board b(7, 6);
  Canvas c(b.image);
  c.SetFillColour(kFill);
  // Right and bottom are exclusive: the outline runs over columns 1 to 5 and rows 1 to 4, leaving
  // columns 2 to 4 and rows 2 to 3 for the fill.
  c.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(b.Map(),
            ".......\n"
            ".#####.\n"
            ".#ooo#.\n"
            ".#ooo#.\n"
            ".#####.\n"
            ".......\n");
}

TEST(CanvasRectangle, ThinEmptyReversedAndClipped) {
  struct Case {
    const char* name;
    int32_t l, t, r, b;
    const char* map;
  };
  // When clipped at every side, the outline lies on columns -1 and 4 and rows -1 and 3, all off
  // the 4 by 3 board, so only fill shows. In the last case the width is 2^32 - 1, which does not
  // fit in int32_t.
  const Case cases[] = {
      {"two wide has no inside", 1, 0, 3, 3, ".##.\n.##.\n.##.\n"},
      {"one wide is a line", 1, 0, 2, 2, ".#..\n.#..\n....\n"},
      {"empty draws nothing", 2, 1, 2, 3, "....\n....\n....\n"},
      {"reversed is normalised", 3, 3, 0, 0, "###.\n#o#.\n###.\n"},
      {"clipped at every side", -1, -1, 5, 4, "oooo\noooo\noooo\n"},
      {"far outside", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, "oooo\noooo\noooo\n"},
  };
  for (const Case& k : cases) {
    Board b(4, 3);
    Canvas c(b.image);
    c.SetFillColour(kFill);
    c.Rectangle(k.l, k.t, k.r, k.b);
    EXPECT_EQ(b.Map(), k.map) << k.name;
    EXPECT_TRUE(b.GuardUntouched()) << k.name;
  }
}

TEST(CanvasLines, StartIncludedEndExcluded) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    const char* map;
  };
  // Halfway positions stay on the earlier row or column. The shallow line passes y = 0.5 at x = 1
  // and stays on row 0, then y = 1.5 at x = 3 and stays on row 1. The steep line does the same
  // with the axes swapped.
  const Case cases[] = {
      {"right", 1, 1, 4, 1, ".....\n.###.\n.....\n.....\n"},
      {"left", 4, 2, 1, 2, ".....\n.....\n..###\n.....\n"},
      {"down", 0, 0, 0, 3, "#....\n#....\n#....\n.....\n"},
      {"up", 3, 3, 3, 0, ".....\n...#.\n...#.\n...#.\n"},
      {"diagonal", 0, 0, 4, 4, "#....\n.#...\n..#..\n...#.\n"},
      {"shallow", 0, 0, 4, 2, "##...\n..##.\n.....\n.....\n"},
      {"steep", 0, 0, 2, 4, "#....\n#....\n.#...\n.#...\n"},
      {"single point draws nothing", 2, 2, 2, 2, ".....\n.....\n.....\n.....\n"},
      {"clipped both ends", -3, 1, 9, 1, ".....\n#####\n.....\n.....\n"},
      {"huge coordinates", INT32_MIN, 2, INT32_MAX, 2, ".....\n.....\n#####\n.....\n"},
      {"entirely outside", -10, -1, 10, -1, ".....\n.....\n.....\n.....\n"},
  };
  for (const Case& k : cases) {
    Board b(5, 4);
    Canvas c(b.image);
    c.MoveTo(k.x0, k.y0);
    c.LineTo(k.x1, k.y1);
    EXPECT_EQ(b.Map(), k.map) << k.name;
    EXPECT_TRUE(b.GuardUntouched()) << k.name;
  }
}

TEST(CanvasLines, PolylineContinuesFromLastEnd) {
  // The corner pixel belongs to the second segment; the final end stays open.
  Board b(5, 4);
  Canvas c(b.image);
  c.MoveTo(3, 0);
  // Moves the current position to (3, 2) without painting it. The next call starts there and
  // paints columns 3, 2 and 1, leaving (0, 2) open.
  c.LineTo(3, 2);
  c.LineTo(0, 2);
  EXPECT_EQ(b.Map(),
            "...#.\n"
            "...#.\n"
            ".###.\n"
            ".....\n");
}

TEST(CanvasPixels, SetPixelAndFillRectStayInside) {
  Board b(4, 3);
  Canvas c(b.image);
  // The first three points each lie just past one edge; only (3, 2), the last valid pixel, may
  // appear.
  c.SetPixel(-1, 0, 0);
  c.SetPixel(4, 0, 0);
  c.SetPixel(0, 3, 0);
  c.SetPixel(3, 2, 0);
  // Clipped to columns 0 and 1 of row 0, as right and bottom are exclusive.
  c.FillRect(-5, -5, 2, 1, kFill);
  c.FillRect(3, 0, 1, 3, kFill);  // right < left: nothing
  EXPECT_EQ(b.Map(), "oo..\n....\n...#\n");
  EXPECT_TRUE(b.GuardUntouched());
}

TEST(CanvasPixels, NullOrDegenerateImageIsIgnored) {
  Canvas c(PixelImage{});
  c.SetPixel(0, 0, 0);
  c.FillRect(0, 0, 10, 10, 0);
  c.Rectangle(0, 0, 10, 10);
  c.MoveTo(0, 0);
  c.LineTo(10, 10);
  c.TextOut(0, 0, "x");
  // There are no pixels to compare, so getting here without a crash is the whole test.
  SUCCEED();
}

TEST(CanvasCopy, CopiesAndClipsAgainstBothImages) {
  Board src(3, 2);
  // Numbers the source pixels 1 to 6 in the blue channel, so each copied value tells where it came
  // from.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) src.image.pixels[y * src.image.pitch + x] = Rgb(0, 0, static_cast<uint32_t>(1 + x + 3 * y));
  struct Case {
    int32_t dx, dy, sx, sy, w, h;
    std::vector<std::pair<int, uint32_t>> expected;  // (index y*4+x, value) in a 4x3 target; others stay background
  };
  // Clipping one image must shift the other. With target (-1, -1) the first source row and column
  // are lost, so 5 and 6 land at indexes 0 and 1. With source (-1, 1) target column 0 has no
  // source and stays background, and 4, 5, 6 follow it. The INT32_MAX case would overflow if
  // position and size were added in 32 bits.
  const Case cases[] = {
      {0, 0, 0, 0, 3, 2, {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {2, 1, 0, 0, 3, 2, {{6, 1}, {7, 2}, {10, 4}, {11, 5}}},
      {-1, -1, 0, 0, 3, 2, {{0, 5}, {1, 6}}},
      {0, 0, -1, 1, 4, 4, {{1, 4}, {2, 5}, {3, 6}}},
      {INT32_MAX, 0, 0, 0, INT32_MAX, INT32_MAX, {}},
      {0, 0, 0, 0, -3, 2, {}},
  };
  for (const Case& k : cases) {
    Board dst(4, 3);
    Canvas c(dst.image);
    c.CopyFrom(src.image, k.dx, k.dy, k.sx, k.sy, k.w, k.h);
    // Starting from background makes the loop also check that pixels not listed were left alone.
    std::vector<uint32_t> want(12, kBack);
    for (auto [i, v] : k.expected) want[static_cast<size_t>(i)] = Rgb(0, 0, v);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst.At(i % 4, i / 4), want[static_cast<size_t>(i)]) << k.dx << "," << k.dy << " at " << i;
    EXPECT_TRUE(dst.GuardUntouched());
  }
}

TEST(CanvasCopy, OverlappingCopyWithinOneImage) {
  Board b(4, 4);
  for (int32_t i = 0; i < 16; ++i) b.image.pixels[(i / 4) * b.image.pitch + i % 4] = static_cast<uint32_t>(i + 1);
  Canvas c(b.image);
  // The target lies below and to the right of the source, so a plain forward copy would read
  // pixels it had already replaced: (2, 2) would get 1, carried over from (1, 1), instead of 6.
  c.CopyFrom(b.image, 1, 1, 0, 0, 3, 3);
  // Row y, column x now holds what (x-1, y-1) held before the copy.
  for (int32_t y = 1; y < 4; ++y)
    for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(b.At(x, y), static_cast<uint32_t>((y - 1) * 4 + (x - 1) + 1));
}

class RecordingFont : public Font {
 public:
  int32_t CellHeight() const override { return 16; }
  int32_t TextWidth(std::string_view s) const override { return static_cast<int32_t>(s.size()) * 8; }
  void DrawText(PixelImage&, int32_t x, int32_t y, std::string_view s, uint32_t colour) const override {
    // The text is copied because a string_view does not own its characters. The list is mutable
    // since DrawText is const.
    calls.push_back({x, y, std::string(s), colour});
  }
  struct Call {
    int32_t x, y;
    std::string text;
    uint32_t colour;
  };
  mutable std::vector<Call> calls;
};

TEST(CanvasText, TextOutUsesSelectedFontAndColour) {
  Board b(4, 4);
  Canvas c(b.image);
  // Drawing with no font selected must be harmless.
  c.TextOut(1, 1, "none selected");
  RecordingFont font;
  c.SelectFont(&font);
  c.SetTextColour(Rgb(1, 2, 3));
  // The position is off the 4 by 4 board on purpose: it must reach the font unchanged, which
  // leaves clipping to the font.
  c.TextOut(-7, 9, "SET");
  ASSERT_EQ(font.calls.size(), 1u);
  EXPECT_EQ(font.calls[0].x, -7);
  EXPECT_EQ(font.calls[0].y, 9);
  EXPECT_EQ(font.calls[0].text, "SET");
  EXPECT_EQ(font.calls[0].colour, Rgb(1, 2, 3));
}

}  // namespace
}  // namespace lv::gdi
