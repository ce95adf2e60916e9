#include "render/device_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/software_driver.h"
#include "platform/gdi/fonts.h"
#include "render/frame_composition.h"
#include "render/recording_device.h"
#include "render/state_dump.h"

namespace lv {
namespace {

using testing::TestDisplay;

// The start colour is neither black, nor a grey, nor a text colour of the card, so a pixel that
// the drawing code skipped shows up in the comparisons.
gfx::Surface MakeTexture(int32_t size) {
  gfx::Surface s;
  s.width = size;
  s.height = size;
  s.pixels.assign(static_cast<size_t>(size * size), 0x00ABCDEFu);
  return s;
}

// Rows are packed with no gap between them. The caller keeps x and y inside the surface, as
// nothing is checked here.
uint32_t Pixel(const gfx::Surface& s, int32_t x, int32_t y) { return s.pixels[static_cast<size_t>(y * s.width + x)]; }

// The level is 255 less 8 for each whole pixel of distance from (32, 32), and not below 0. At (40,
// 38) the offsets 8 and 6 give distance 10 and level 175; at distance 31 a level of 7 is left, and
// at 32 the result would be -1, so it becomes 0.
TEST(SpriteTexture, GreyRampAroundPixel32) {
  gfx::Surface sprite = MakeTexture(64);
  DrawSpriteTexture(sprite);
  struct Case {
    int32_t x, y;
    uint32_t level;
  };
  const Case cases[] = {
      {32, 32, 255}, {33, 32, 247}, {32, 31, 247}, {33, 33, 247},  // distance 1.41 truncates to 1
      {40, 38, 175},                                               // distance exactly 10
      {63, 32, 7},   {32, 63, 7},   {1, 32, 7},                   // distance 31
      {0, 32, 0},    {32, 0, 0},    {0, 0, 0},    {63, 63, 0},  {56, 56, 0},
  };
  for (const Case& c : cases) {
    // The multiplication copies the level into red, green and blue and leaves the top byte 0: 175
    // is 0xAF and gives 0xAFAFAF.
    EXPECT_EQ(Pixel(sprite, c.x, c.y), c.level * 0x010101u) << "(" << c.x << ", " << c.y << ")";
  }
  // Symmetric about row and column 32, not about the texture's middle: row 0
  // and column 0 are black throughout.
  for (int32_t a = 1; a < 32; ++a) {
    // The offset a stops at 31 because 32 + 32 lies outside the texture, which leaves row 0 and
    // column 0 without a mirror image.
    for (int32_t y = 0; y < 64; ++y) {
      ASSERT_EQ(Pixel(sprite, 32 + a, y), Pixel(sprite, 32 - a, y)) << a << ", " << y;
      ASSERT_EQ(Pixel(sprite, y, 32 + a), Pixel(sprite, y, 32 - a)) << y << ", " << a;
    }
  }
  for (int32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(Pixel(sprite, 0, i), 0u);
    EXPECT_EQ(Pixel(sprite, i, 0), 0u);
  }
}

// Records the lines of text it is asked to draw and draws nothing.
class ScriptFont final : public gdi::Font {
 public:
  struct Line {
    int32_t x, y;
    std::string text;
    uint32_t colour;
  };
  int32_t CellHeight() const override { return 40; }
  int32_t TextWidth(std::string_view text) const override { return static_cast<int32_t>(text.size()) * 20; }
  void DrawText(gdi::PixelImage&, int32_t x, int32_t y, std::string_view text, uint32_t colour) const override {
    lines.push_back({x, y, std::string(text), colour});
  }
  // DrawText is const in the font interface, so the record has to be mutable.
  mutable std::vector<Line> lines;
};

TEST(LogoTexture, GreyCardWithThreeLines) {
  gfx::Surface logo = MakeTexture(256);
  ScriptFont font;
  DrawLogoTexture(logo, &font);
  // The font leaves no glyphs, so the whole card must be background, with nothing of the start
  // colour remaining.
  for (uint32_t p : logo.pixels) ASSERT_EQ(p, 0x808080u);
  ASSERT_EQ(font.lines.size(), 3u);
  // The third line starts furthest right and is the longest, so it decides whether a face fits the
  // card.
  const ScriptFont::Line expected[] = {
      {8, 4, "Orun_kel's", 0xE0E0FFu}, {24, 40, "Lumivanta", 0xFFE0E0u}, {30, 80, "Version 2.1.0", 0xFFE0FFu}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(font.lines[i].x, expected[i].x);
    EXPECT_EQ(font.lines[i].y, expected[i].y);
    EXPECT_EQ(font.lines[i].text, expected[i].text);
    EXPECT_EQ(font.lines[i].colour, expected[i].colour);
  }
  const gdi::FontRequest request = LogoFontRequest();
  EXPECT_EQ(request.family, "Arial Black");
  EXPECT_EQ(request.pixelHeight, 40);
  EXPECT_EQ(request.weight, 700);
  EXPECT_TRUE(request.italic);
}

// With the fonts installed here: every line of the title card stays inside
// the texture, clear of its right edge and of its bottom half.
TEST(LogoTexture, InstalledFontsFitTheCard) {
  std::string error;
  // The function that opens a font is passed in, which lets this test use the real one and the
  // stub test below supply its own.
  const std::unique_ptr<gdi::Font> font = OpenLogoFont(gdi::OpenFont, &error);
  // Which faces are installed depends on the machine. Having none of those wanted is no fault of
  // the drawing code, so the test is skipped.
  if (!font) GTEST_SKIP() << error;
  EXPECT_TRUE(error.empty());
  // An overrun of 0 means that the measured lines end at column 254 at the latest. The pixel loops
  // below check the drawn glyphs as well, since ink can reach beyond the measured width.
  EXPECT_EQ(LogoOverrun(*font), 0);
  gfx::Surface logo = MakeTexture(256);
  DrawLogoTexture(logo, font.get());
  constexpr uint32_t kGrey = 0x808080u;
  for (int32_t y = 0; y < 256; ++y) {
    ASSERT_EQ(Pixel(logo, 255, y), kGrey) << "text reaches the right edge in row " << y;
    ASSERT_EQ(Pixel(logo, 254, y), kGrey) << "text touches the right edge in row " << y;
  }
  for (int32_t y = 128; y < 256; ++y) {
    for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(Pixel(logo, x, y), kGrey) << x << ", " << y;
  }
  // Each line's band has text in it, up to its last glyph: "0" ends the third
  // line past the middle of the texture.
  const struct {
    int32_t top, bottom, minRight;
  } bands[] = {{4, 40, 100}, {40, 80, 100}, {80, 120, 160}};
  for (const auto& band : bands) {
    // Stays -1 if the band holds no text, which then fails against any minimum.
    int32_t right = -1;
    for (int32_t y = band.top; y < band.bottom; ++y) {
      for (int32_t x = 0; x < 256; ++x) {
        // Any colour but the grey counts as text, so blended glyph edges count too.
        if (Pixel(logo, x, y) != kGrey) right = std::max(right, x);
      }
    }
    EXPECT_GE(right, band.minRight) << "the line at " << band.top;
  }
}

// A stub face: every character a solid block 20 pixels wide, and a fixed
// advance per face so that the choice between faces shows.
class BlockFont final : public gdi::Font {
 public:
  explicit BlockFont(int32_t advance) : advance_(advance) {}
  int32_t CellHeight() const override { return 40; }
  int32_t TextWidth(std::string_view text) const override { return static_cast<int32_t>(text.size()) * advance_; }
  void DrawText(gdi::PixelImage& image, int32_t x, int32_t y, std::string_view text, uint32_t colour) const override {
    gdi::Canvas canvas(image);
    // The block is exactly as wide as TextWidth says, so measuring and drawing agree, and it stays
    // within the 40 rows of the cell.
    canvas.FillRect(x, y + 4, x + TextWidth(text), y + 30, colour);
  }

 private:
  int32_t advance_;
};

// The advance that each family stands for in the stub below; 0: not installed.
std::vector<std::pair<std::string, int32_t>> stubFaces;

// Has the signature that OpenLogoFont expects, which leaves no room for a list of faces; that is
// why the list is a global and must be set before the call. The order of its entries does not
// matter: the choice follows the order of the requests.
std::unique_ptr<gdi::Font> OpenStubFont(const gdi::FontRequest& request, std::string* error) {
  for (const auto& [family, advance] : stubFaces) {
    // An entry with advance 0 is passed over and ends in the same error as a family that is not
    // listed.
    if (family == request.family && advance > 0) return std::make_unique<BlockFont>(advance);
  }
  if (error) *error = "no " + request.family;
  return nullptr;
}

// A face that fits ends the search even if a later one is narrower, as the first case shows with
// 17 against 10. In the fourth case the third line ends at 342, 277 and 303 for the advances 24,
// 19 and 21, which is 88, 23 and 49 past column 254, so 19 is taken.
TEST(LogoTexture, FirstFaceThatFitsElseTheLeastOverrun) {
  const std::vector<gdi::FontRequest> requests = LogoFontRequests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].family, LogoFontRequest().family);  // the card's own face first
  for (const gdi::FontRequest& r : requests) {
    EXPECT_EQ(r.pixelHeight, 40);
    EXPECT_EQ(r.weight, 700);
    EXPECT_TRUE(r.italic);
  }
  const std::string second = requests[1].family;
  const std::string third = requests[2].family;
  // "Version 2.1.0" at x 30: 13 x 17 = 221 ends at 251 and fits, 13 x 18 = 234
  // ends at 264; the last two columns stay clear.
  const struct {
    std::vector<std::pair<std::string, int32_t>> faces;
    int32_t expectedAdvance;  // 0: no font
    bool expectError;
  } cases[] = {
      {{{"Arial Black", 17}, {second, 10}}, 17, false},     // the card's face fits: taken
      {{{"Arial Black", 24}, {second, 16}}, 16, false},     // too wide: the first that fits
      {{{"Arial Black", 0}, {second, 0}, {third, 12}}, 12, false},
      {{{"Arial Black", 24}, {second, 19}, {third, 21}}, 19, false},  // none fits: least overrun
      {{}, 0, true},
  };
  for (const auto& c : cases) {
    stubFaces = c.faces;
    // Success must leave the error empty, although it holds old text here and, in the third case,
    // two faces fail to open before one is found.
    std::string error = "stale";
    const std::unique_ptr<gdi::Font> font = OpenLogoFont(OpenStubFont, &error);
    if (c.expectedAdvance == 0) {
      EXPECT_FALSE(font);
    } else {
      ASSERT_TRUE(font);
      // The width of one character tells which face was chosen, as the advances within a case
      // differ.
      EXPECT_EQ(font->TextWidth("x"), c.expectedAdvance);
      // Only the third line matters for the overrun: 30 + 13 advances is more than 8 + 10 or 24 +
      // 9 advances for any positive advance.
      EXPECT_EQ(LogoOverrun(*font), std::max(0, 30 + 13 * c.expectedAdvance - 254));
    }
    EXPECT_EQ(!error.empty(), c.expectError) << error;
  }
  // The list is global, so it is emptied to keep these faces out of other tests.
  stubFaces.clear();
}

TEST(QuadBuffers, IndexPatternAndVertexStartValues) {
  auto display = std::make_unique<Display>();
  display->BatchVerticesB[17].x = 5.0f;  // overwritten by the start values
  InitQuadBuffers(*display);
  const auto& indices = display->QuadIndexBuffer;
  // Each quad is two triangles, 0 1 2 and 2 1 3, that share the edge from 1 to 2. The next quad
  // repeats this with 4 added.
  EXPECT_EQ((std::vector<uint16_t>(indices.begin(), indices.begin() + 12)),
            (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  for (uint16_t g = 0; g < 64; ++g) {
    // A group is two quads: 8 vertices and 12 indices. The last group, 63, starts at vertex 504
    // and fills entries 756 to 767, so the final index is 504 + 7 = 511.
    const uint16_t b = static_cast<uint16_t>(8 * g);
    const uint16_t group[12] = {b,     static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                                static_cast<uint16_t>(b + 4), static_cast<uint16_t>(b + 5), static_cast<uint16_t>(b + 6),
                                static_cast<uint16_t>(b + 6), static_cast<uint16_t>(b + 5), static_cast<uint16_t>(b + 7)};
    for (size_t i = 0; i < 12; ++i) ASSERT_EQ(indices[12u * g + i], group[i]) << "group " << g << " entry " << i;
  }
  EXPECT_EQ(indices[767], 511);

  for (const auto* vertices : {&display->BatchVerticesA, &display->BatchVerticesB}) {
    for (size_t i = 0; i < vertices->size(); ++i) {
      const gfx::ScreenVertex& v = (*vertices)[i];
      ASSERT_EQ(v.z, 1.0f) << i;
      // The corners of a quad run top left, top right, bottom left, bottom right: u is 1 for the
      // odd ones and v is 1 for the last two. The index pattern relies on this order.
      ASSERT_EQ(v.u, (i % 4 == 1 || i % 4 == 3) ? 1.0f : 0.0f) << i;
      ASSERT_EQ(v.v, (i % 4 >= 2) ? 1.0f : 0.0f) << i;
      ASSERT_EQ(v.x, 0.0f) << i;
      ASSERT_EQ(v.y, 0.0f) << i;
      ASSERT_EQ(v.rhw, 0.0f) << i;
      ASSERT_EQ(v.diffuse, 0u) << i;
      ASSERT_EQ(v.specular, 0u) << i;
    }
  }
}

TEST(DeviceSetUp, StartState) {
  TestDisplay scene(320, 200, 1024, 768);  // a preview on a 1024 x 768 screen
  scene.clock.now = 987654;
  Display& d = *scene.display;
  // Everything from here to the set-up is deliberately unlike the start state, so that a reset can
  // be told from a value that was never touched.
  for (auto& s : d.sparkPool.sparks) s.kind = SparkKind::Plain;
  d.sparkPool.sparkCursor = 77;
  for (auto& s : d.shellTable.shells) s.pattern = 3;
  d.shellTable.launchCountdown = 9;
  d.camera.CameraDistance = d.camera.CameraDistanceTarget = 5000;
  d.camera.CameraHeight = d.camera.CameraHeightTarget = 4000;

  scene.SetUp();
  EXPECT_TRUE(scene.messages.shown.empty());
  EXPECT_TRUE(scene.quit.codes.empty());
  ASSERT_TRUE(d.device && d.RenderSurface && d.SpriteTexture && d.LogoTexture);
  // The render surface takes the size of the screen, not the 320 x 200 of the window.
  EXPECT_EQ(d.RenderSurface->width, 1024);
  EXPECT_EQ(d.RenderSurface->height, 768);
  EXPECT_EQ(d.SpriteTexture->width, 64);
  EXPECT_EQ(d.LogoTexture->width, 256);
  EXPECT_EQ(d.LogoTexture->height, 256);
  EXPECT_EQ(scene.drivers.driver->fills, 1);
  for (uint32_t p : d.RenderSurface->pixels) ASSERT_EQ(p, 0u);

  const testing::RecordingDevice& device = scene.Device();
  EXPECT_EQ(device.dither, 1u);
  EXPECT_EQ(device.alphaBlend, 1u);
  EXPECT_EQ(device.srcBlend, static_cast<uint32_t>(gfx::BlendFactor::SrcAlpha));
  EXPECT_TRUE(device.additive);
  EXPECT_EQ(device.alphaOp, gfx::kTopModulate);
  EXPECT_EQ(device.magFilter, gfx::kFilterLinear);
  EXPECT_EQ(device.minFilter, gfx::kFilterLinear);

  // The seed is the clock's value itself, which also shows that setting up uses no random draw.
  EXPECT_EQ(d.random.state, 987654u);
  for (const auto& s : d.sparkPool.sparks) ASSERT_EQ(s.kind, SparkKind::Free);
  EXPECT_EQ(d.sparkPool.sparkCursor, 77);  // never reset
  for (const auto& s : d.shellTable.shells) ASSERT_EQ(s.pattern, -1);
  EXPECT_EQ(d.shellTable.launchCountdown, 0u);
  EXPECT_EQ(d.camera.CameraDistance, 100u);
  // Value and target are reset together. If only the distance were reset, the camera would set off
  // for the old target at once instead of waiting.
  EXPECT_EQ(d.camera.CameraDistanceTarget, 100u);
  EXPECT_EQ(d.camera.CameraHeight, 0u);
  EXPECT_EQ(d.camera.CameraHeightTarget, 0u);
  EXPECT_EQ(d.QuadIndexBuffer[767], 511);
  EXPECT_EQ(d.BatchVerticesB[511].z, 1.0f);
  EXPECT_FALSE(d.logoFontError.empty());  // the test display has no font service

  // Releasing also asks the program to quit with code 0; the list of codes was still empty after
  // the set-up.
  ReleaseDevice(d);
  EXPECT_FALSE(d.device || d.RenderSurface || d.PrimarySurface || d.SpriteTexture || d.LogoTexture || d.driver);
  EXPECT_EQ(scene.quit.codes, std::vector<int>{0});
}

// A window whose client size the test changes.
class SizedWindow final : public Window {
 public:
  ClientRect GetClientRect() const override { return {0, 0, width, height}; }
  // Keeps only the size of the latest picture, which is enough to tell whether it followed the
  // window.
  void ShowPixels(const uint32_t*, int32_t, int32_t w, int32_t h) override {
    shownWidth = w;
    shownHeight = h;
  }
  int32_t width = 0, height = 0, shownWidth = 0, shownHeight = 0;
};

// Frames on the software device, with new client sizes after some of them:
// the run goes on as if the size had never changed (the state dump is the
// same), while the picture has the size of the moment.
TEST(DeviceSetUp, NewSizesKeepTheRun) {
  struct Size {
    int32_t width, height;
  };
  // One complete run with its own driver, clock and window, so that two of them can be compared
  // without sharing any state.
  struct Run {
    explicit Run(Size screen) {
      gfx::SoftwareDriverOptions options;
      options.screenWidth = screen.width;
      options.screenHeight = screen.height;
      drivers = gfx::CreateSoftwareDriverFactory(options);
      display = std::make_unique<Display>();
      display->services.drivers = drivers.get();
      display->services.messages = &messages;
      display->services.quit = &quit;
      display->services.clock = &clock;
      // No settings file can be read from a folder that does not exist, so the settings of the
      // machine running the test have no influence.
      display->services.settingsDir = "/nonexistent/lumivanta-test";
      clock.now = 4242;
      clock.step = 0;
    }
    void Frames(int n) {
      for (int i = 0; i < n; ++i) {
        // Time is moved by hand, 30 per frame, so both runs see the same time at the same frame
        // however long remaking the surfaces takes.
        clock.now += 30;
        ComposeFrame(*display, window);
      }
    }
    std::unique_ptr<gfx::DriverFactory> drivers;
    testing::RecordingMessages messages;
    testing::RecordingQuit quit;
    testing::SteppingClock clock;
    SizedWindow window;
    // Declared last and therefore destroyed first, because its services are plain pointers to the
    // members above.
    std::unique_ptr<Display> display;
  };
  const Size screen{160, 120};
  // Puts a run through the start-up calls in the order they need. Window and display get the same
  // size first.
  auto start = [&](Run& run, Size size) {
    run.window.width = size.width;
    run.window.height = size.height;
    run.display->ClientWidth = size.width;
    run.display->ClientHeight = size.height;
    InitDirectDraw(*run.display, run.window);
    InitDevice(*run.display);
    ReadDisplaySettings(*run.display);
  };

  // The reference: 120 frames without a break. The other run reaches the same number as three
  // stretches of 30, each followed by a new size, and a last 30.
  Run plain(screen);
  start(plain, {160, 120});
  plain.Frames(120);

  Run resized(screen);
  start(resized, {160, 120});
  const Size sizes[] = {{96, 64}, {160, 120}, {33, 17}};
  for (const Size& size : sizes) {
    resized.Frames(30);
    resized.window.width = size.width;
    resized.window.height = size.height;
    resized.display->ClientWidth = 1;  // taken from the window again
    RemakeSurfaces(*resized.display, resized.window);
    ASSERT_TRUE(resized.display->device && resized.display->RenderSurface && resized.display->LogoTexture);
    EXPECT_EQ(resized.display->ClientWidth, size.width);
    EXPECT_EQ(resized.display->ClientHeight, size.height);
    // The render surface keeps the size of the screen through each change; what follows the window
    // is the picture shown.
    EXPECT_EQ(resized.display->RenderSurface->width, screen.width);
  }
  resized.Frames(30);
  // One tick per frame and none for remaking the surfaces. An extra tick would shift the run
  // against the reference and change the dump.
  EXPECT_EQ(resized.display->SimulationTicks, 120u);
  EXPECT_EQ(resized.window.shownWidth, 33);
  EXPECT_EQ(resized.window.shownHeight, 17);
  EXPECT_TRUE(resized.messages.shown.empty());
  EXPECT_TRUE(resized.quit.codes.empty());

  EXPECT_EQ(FormatStateDump(*resized.display, 120), FormatStateDump(*plain.display, 120));
}

// SetUp is not called, so there is no driver. The values set here must all survive, as InitDevice
// has to return before it seeds, resets or builds anything; the last index, still 0, shows that
// not even the quad buffers were filled. It stays silent as well, with no message and no quit
// request.
TEST(DeviceSetUp, InitDeviceWithoutADriverDoesNothing) {
  TestDisplay scene(320, 200);
  Display& d = *scene.display;
  d.random.state = 12345;
  d.sparkPool.sparks[9].kind = SparkKind::Comet;
  d.shellTable.shells[4].pattern = 2;
  d.camera.CameraDistance = 777;
  InitDevice(d);
  EXPECT_FALSE(d.SpriteTexture || d.LogoTexture || d.device);
  EXPECT_EQ(d.random.state, 12345u);
  EXPECT_EQ(d.sparkPool.sparks[9].kind, SparkKind::Comet);
  EXPECT_EQ(d.shellTable.shells[4].pattern, 2);
  EXPECT_EQ(d.camera.CameraDistance, 777u);
  EXPECT_EQ(d.QuadIndexBuffer[767], 0);
  EXPECT_TRUE(scene.messages.shown.empty());
  EXPECT_TRUE(scene.quit.codes.empty());
}

// Each creation step failing in turn, through the software driver: at most
// one message with its caption, one quit request with code 0, and no frame.
// The command line's values win over the file's, the rest comes from the file.
TEST(DeviceSetUp, ReadingTheSettingsAppliesTheOverridesOverTheFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lv-display-overrides";
  std::filesystem::create_directories(dir);
  // The unnamed stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(dir / "Q-LV2.ini") << "Quality=4\nStartTime=50\nReflect=0\n";
  TestDisplay scene(160, 120);
  scene.display->services.settingsDir = dir.string();
  // The two arrays run in parallel: a value counts only where its given flag is set, so an
  // override of 0 can be told from none.
  scene.display->services.overrides.given[3] = true;  // StartTime
  scene.display->services.overrides.value[3] = 100;
  scene.display->services.overrides.given[7] = true;  // Reflect
  scene.display->services.overrides.value[7] = 1;
  ReadDisplaySettings(*scene.display);
  // No override is given for the quality, so the file's 4 stands.
  EXPECT_EQ(scene.display->settings.Quality, 4);
  EXPECT_EQ(scene.display->settings.StartTime, 100);
  EXPECT_EQ(scene.display->params.LaunchIntervalMax, 150);
  // The file says 0 and the override 1. The parameters have to be worked out after the two are
  // merged, or they would still follow the file.
  EXPECT_EQ(scene.display->params.Reflect, 1);
  EXPECT_EQ(scene.display->params.QualityScale, 1.3f);
  std::filesystem::remove_all(dir);
}

// Breaks one step per case and runs the same calls as a normal start. The failures with the
// DirectDraw caption happen before InitDevice has anything to work with; the later ones happen
// inside it, and of those only the device itself has a message.
TEST(DeviceSetUp, FailurePaths) {
  struct Case {
    gfx::FailPoint at;
    const char* text;  // null: no message
    const char* caption;
  };
  const Case cases[] = {
      {gfx::FailPoint::CreateDriver, kNoDirectDrawText, kDirectDrawCaption},
      {gfx::FailPoint::SetCooperativeLevel, kNoCooperationText, kDirectDrawCaption},
      {gfx::FailPoint::CreatePrimarySurface, kNoPrimarySurfaceText, kDirectDrawCaption},
      {gfx::FailPoint::GetSurfaceDesc, kNoSurfaceDescText, kDirectDrawCaption},
      {gfx::FailPoint::CreateRenderSurface, kNoRenderSurfaceText, kDirectDrawCaption},
      {gfx::FailPoint::CreateSpriteTexture, nullptr, nullptr},
      {gfx::FailPoint::CreateLogoTexture, nullptr, nullptr},
      {gfx::FailPoint::QueryDirect3D, nullptr, nullptr},
      {gfx::FailPoint::CreateDevice, kNoDeviceText, kDeviceCaption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.at));
    gfx::SoftwareDriverOptions options;
    options.screenWidth = 160;
    options.screenHeight = 120;
    options.failAt = c.at;
    // Created before the scene, so it is destroyed after it; the display holds only a plain
    // pointer to the factory.
    const auto software = gfx::CreateSoftwareDriverFactory(options);
    TestDisplay scene(160, 120);
    scene.display->services.drivers = software.get();
    scene.clock.now = 4242;
    // Differs from the clock's 4242, which InitDevice would use as the seed. A 1 at the end
    // therefore proves that it stopped before seeding.
    scene.display->random.state = 1;

    scene.SetUp();
    // Reading the settings must work after a failed set-up too, and must add neither a message nor
    // a quit request to those checked below.
    ReadDisplaySettings(*scene.display);
    if (c.text != nullptr) {
      ASSERT_EQ(scene.messages.shown.size(), 1u);
      EXPECT_EQ(scene.messages.shown[0].text, c.text);
      EXPECT_EQ(scene.messages.shown[0].caption, c.caption);
    } else {
      EXPECT_TRUE(scene.messages.shown.empty());
    }
    // Exactly one request, even though InitDevice is still called after InitDirectDraw has failed.
    EXPECT_EQ(scene.quit.codes, std::vector<int>{0});
    EXPECT_FALSE(scene.display->device);
    // The test for null comes first because a std::string must not be built from a null pointer.
    // The captions are compared as text, since equal text may be stored at different addresses.
    const bool directDrawFailed = c.caption != nullptr && std::string(c.caption) == kDirectDrawCaption;
    if (directDrawFailed) {
      // Released again, and InitDevice did nothing: not even the seeding.
      EXPECT_FALSE(scene.display->driver || scene.display->PrimarySurface || scene.display->RenderSurface);
      EXPECT_EQ(scene.display->random.state, 1u);
    }

    // The program may still ask for a frame before it handles the quit request. Without a device
    // nothing is shown and the simulation does not advance.
    ComposeFrame(*scene.display, scene.window);
    EXPECT_TRUE(scene.window.shown.empty());
    EXPECT_EQ(scene.display->SimulationTicks, 0u);
  }
}

}  // namespace
}  // namespace lv
