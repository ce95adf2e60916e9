// The --fps line: its readings, and that it changes only the bottom-left
// corner of a copy of the picture.
#include "host/fps_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

// The first frame only starts the measuring. After 34 more, 1020 ms have gone by: 34 / 1.02 s is
// 33.3 frames a second, and 34 x 4000 us of processor time in 1020 ms is a load of 13.3 percent.
// Exactly 1000 ms is enough for a reading, as the 20 steps of 50 ms show.
TEST(FpsCounter, ReadsFramesAndLoadOverEachSecond) {
  const struct {
    uint32_t startMs;
    uint32_t stepMs;
    int frames;           // counted after the first
    uint64_t cpuPerFrameUs;
    bool reading;
    float fps, load;
  } cases[] = {
      {0, 30, 33, 4000, false, 0.0f, 0.0f},          // 990 ms: no reading yet
      {0, 30, 34, 4000, true, 33.3f, 13.3f},         // 1020 ms
      {0xFFFFFF00u, 50, 20, 50000, true, 20.0f, 100.0f},  // across the tick count's wrap
      {500, 100, 10, 0, true, 10.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startMs);
    FpsCounter counter;
    uint32_t now = c.startMs;
    // Starts above zero because only differences may count. Taken as a total, it would give the
    // last case a load of about 12 percent instead of 0.
    uint64_t cpu = 123456;
    CountFrame(counter, now, cpu);
    for (int i = 0; i < c.frames; ++i) {
      now += c.stepMs;
      cpu += c.cpuPerFrameUs;
      CountFrame(counter, now, cpu);
    }
    char line[64];
    FormatFpsLine(counter, line, sizeof line);
    EXPECT_EQ(counter.haveReading, c.reading) << line;
    if (c.reading) {
      EXPECT_NEAR(counter.framesPerSecond, c.fps, 0.1f);
      EXPECT_NEAR(counter.loadPercent, c.load, 0.1f);
      EXPECT_EQ(std::string(line).find("FPS: "), 0u) << line;
      EXPECT_NE(std::string(line).find("Load: "), std::string::npos) << line;
    } else {
      EXPECT_STREQ(line, "FPS: -");
    }
  }
}

// Draws a filled cell per character.
class BlockFont final : public gdi::Font {
 public:
  int32_t CellHeight() const override { return 10; }
  // Six per character, the same step that DrawText uses, so the measured width fits what is drawn.
  // Spaces count here but leave the picture visible.
  int32_t TextWidth(std::string_view text) const override { return 6 * static_cast<int32_t>(text.size()); }
  void DrawText(gdi::PixelImage& image, int32_t x, int32_t y, std::string_view text, uint32_t colour) const override {
    gdi::Canvas canvas(image);
    for (size_t i = 0; i < text.size(); ++i) {
      const int32_t left = x + 6 * static_cast<int32_t>(i);
      if (text[i] != ' ') canvas.FillRect(left, y, left + 5, y + 10, colour);
    }
  }
};

// Stores the picture without the padding between rows, and the address it came from. The address
// is only compared, never read through, to tell a passed-on picture from a copy.
struct ShownWindow final : Window {
  ClientRect GetClientRect() const override { return {0, 0, 200, 100}; }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    shown.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y) {
      // The pitch counts pixels, not bytes, and may be larger than the width.
      for (int32_t x = 0; x < width; ++x) shown[static_cast<size_t>(y * width + x)] = pixels[y * pitch + x];
    }
    lastPixels = pixels;
  }
  std::vector<uint32_t> shown;
  const uint32_t* lastPixels = nullptr;
};

// Time moves only when it is read, 30 ms for each reading, so a test needs no real waiting to get
// past a second.
struct StepClock final : Clock {
  uint32_t TickCount() override { return now += 30; }
  void Sleep(uint32_t) override {}
  uint32_t now = 0;
};

std::unique_ptr<gdi::Font> OpenBlockFont(const gdi::FontRequest&, std::string*) { return std::make_unique<BlockFont>(); }
// Stands for a font that cannot be opened: it fills in the error and returns null.
std::unique_ptr<gdi::Font> OpenNoFont(const gdi::FontRequest&, std::string* error) {
  *error = "no font";
  return nullptr;
}
uint64_t NoCpu() { return 0; }

TEST(FpsOverlay, DrawsOnlyInTheBottomLeftCornerOfACopy) {
  // Ten more pixels per row than are shown, so code that took the width for the pitch would shift
  // each row and change the whole picture.
  constexpr int32_t kWidth = 200, kHeight = 100, kPitch = 210;
  std::vector<uint32_t> picture(static_cast<size_t>(kPitch * kHeight));
  // The odd factor keeps the low 24 bits of these 21,000 values distinct, so a pixel copied from a
  // wrong place shows up as a change.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
  const std::vector<uint32_t> original = picture;

  StepClock clock;
  ShownWindow window;
  FpsOverlay overlay(FpsOverlayServices{&clock, NoCpu, OpenBlockFont});
  overlay.SetTarget(&window);
  EXPECT_EQ(overlay.GetClientRect().right, 200);
  // 40 frames at 30 ms for each clock reading go past one second, so the counter gets a reading
  // and the line shows numbers.
  for (int frame = 0; frame < 40; ++frame) overlay.ShowPixels(picture.data(), kPitch, kWidth, kHeight);

  EXPECT_EQ(picture, original);
  ASSERT_EQ(window.shown.size(), static_cast<size_t>(kWidth * kHeight));
  // In this 200 x 100 picture, changes may lie only at x below 150 and in rows 60 to 79.
  int changed = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      if (window.shown[static_cast<size_t>(y * kWidth + x)] == original[static_cast<size_t>(y * kPitch + x)]) continue;
      ++changed;
      // Left, and just above the frame-time meter's bottom 20 rows.
      EXPECT_TRUE(x < kWidth * 3 / 4 && y >= kHeight - 40 && y < kHeight - 20) << x << "," << y;
    }
  }
  // A drawn cell has about 50 pixels, so more than two characters must have appeared.
  EXPECT_GT(changed, 100);
  EXPECT_TRUE(overlay.Counter().haveReading);
}

TEST(FpsOverlay, WithoutAFontThePicturesGoThroughUntouched) {
  std::vector<uint32_t> picture(64 * 48, 0x123456u);
  StepClock clock;
  ShownWindow window;
  FpsOverlay overlay(FpsOverlayServices{&clock, NoCpu, OpenNoFont});
  overlay.SetTarget(&window);
  overlay.ShowPixels(picture.data(), 64, 64, 48);
  // The same address means that no copy was made.
  EXPECT_EQ(window.lastPixels, picture.data());
}

// The height stays between 10 and 24: 720 rows give 20, while 1080 and 4320 both stop at 24. A
// picture of height 0 still gets 10.
TEST(FpsOverlay, FontHeightFollowsThePictureWithinBounds) {
  const struct {
    int32_t picture, font;
  } cases[] = {{120, 10}, {720, 20}, {1080, 24}, {4320, 24}, {0, 10}};
  for (const auto& c : cases) EXPECT_EQ(FpsFontHeight(c.picture), c.font) << c.picture;
}

}  // namespace
}  // namespace lv
