/*
 * Drives the settings dialog with synthetic events and checks what it drew, stored and announced.
 * A stub font and a recorder stand behind the font, window, message and quit interfaces, so
 * pixels, texts and the order of calls can be read back from memory. The DialogTest fixture wires
 * them into one SettingsDialog with a settings directory of its own. Open sends Init, which loads
 * the settings, then Paint, after which hit testing works; tests then press or move the pointer
 * and look at the settings, the last image or the log. Expected coordinates are literal layout
 * numbers, so moving a widget means changing several tables.
 */
#include "settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFill = kDialogFill;
constexpr uint32_t kHover = kDialogHoverFill;
constexpr uint32_t kBlack = 0;

// A font that draws nothing and remembers what it was asked to draw, so the
// pixels come from the canvas alone and no installed face matters.
class StubFont : public gdi::Font {
 public:
  // A fixed advance for each code point makes text widths predictable: at the default 8, "Cancel"
  // is 48 pixels wide. Other widths are used to show that the client size follows the font.
  explicit StubFont(int32_t charWidth = 8) : charWidth_(charWidth) {}
  struct Call {
    int32_t x, y;
    std::string text;
    bool operator==(const Call&) const = default;
  };
  int32_t CellHeight() const override { return 16; }
  int32_t TextWidth(std::string_view s) const override {
    int32_t n = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx, so the mask skips it and counts lead bytes
    // only. "光の強さ" is 12 bytes but 4 code points, which makes 32 pixels at width 8.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;  // code points
    return n * charWidth_;
  }
  void DrawText(gdi::PixelImage&, int32_t x, int32_t y, std::string_view s, uint32_t colour) const override {
    // The check sits here so that every test painting through this font also verifies the text
    // colour, without asking for it.
    EXPECT_EQ(colour, kBlack);
    calls.push_back({x, y, std::string(s)});
  }
  // Mutable because DrawText is const in the interface. The list grows with each repaint, so a
  // test interested in a single paint clears it first.
  mutable std::vector<Call> calls;

 private:
  int32_t charWidth_;
};

// Records presents, the end of the dialog, quit requests and message boxes
// in one log, so their order can be checked.
struct Recorder : DialogWindow, QuitRequests, MessageBoxes {
  std::vector<std::string> log;
  std::vector<uint32_t> lastImage;
  int32_t lastWidth = 0;
  int presents = 0;
  void Present(const gdi::PixelImage& image) override {
    ++presents;
    lastWidth = image.width;
    // The pixels are copied so that tests can read them after Present has returned. The copy takes
    // width times height values in one run, so it relies on rows that follow each other without
    // padding.
    lastImage.assign(image.pixels, image.pixels + static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  }
  void EndDialog(int result) override { log.push_back("end " + std::to_string(result)); }
  void PostQuit(int code) override { log.push_back("quit " + std::to_string(code)); }
  void Show(std::string_view text, std::string_view caption) override {
    log.push_back("message " + std::string(text) + " | " + std::string(caption));
  }
};

// GoogleTest builds a new fixture for each test, so the settings, hover state, log and image start
// fresh every time.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running at the same time out of each
    // other's directory. SetUp still clears the path first, in case an earlier run with the same
    // id left files there.
    dir_ = fs::temp_directory_path() /
           ("lumivanta-dialog-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    d.settingsDir = dir_.string();
    // One Recorder serves as message box, quit sink and window, which is what puts their calls
    // into a single ordered log.
    d.messages = &rec;
    d.quit = &rec;
    d.window = &rec;
    d.font = &font;
    DialogClientSize(font, d.clientWidth, d.clientHeight);
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool Send(DialogEventType type, int32_t x = 0, int32_t y = 0, int command = 0) {
    DialogEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.command = command;
    return ScreenSaverConfigureDialog(d, e);
  }
  // Init comes first because it loads the settings that Paint then shows. Afterwards exactly one
  // present has been counted, the base from which later tests count repaints.
  void Open() {
    Send(DialogEventType::Init);
    Send(DialogEventType::Paint);
  }
  void Move(int32_t x, int32_t y) { Send(DialogEventType::PointerMove, x, y); }
  void Press(int32_t x, int32_t y) { Send(DialogEventType::ButtonDown, x, y); }
  // Needs at least one present before it, and coordinates inside the image: the index y * width +
  // x is not checked. It sees only the latest image.
  uint32_t Pixel(int32_t x, int32_t y) const { return rec.lastImage[static_cast<size_t>(y * rec.lastWidth + x)]; }
  fs::path SettingsFile() const { return dir_ / kSettingsFileName; }

  fs::path dir_;
  StubFont font;
  Recorder rec;
  SettingsDialog d;
};

// '#' black, 'o' the fill; anything else '?'.
std::string Map(const std::vector<uint32_t>& px, int32_t w, int32_t h) {
  std::string s;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = px[static_cast<size_t>(y * w + x)];
      s += c == kBlack ? '#' : c == kFill ? 'o' : '?';
    }
    // One line of text per pixel row lets a failed comparison print both shapes as readable
    // pictures.
    s += '\n';
  }
  return s;
}

struct Sheet {
  std::vector<uint32_t> px;
  gdi::Canvas canvas;
  // The buffer starts in a colour that Map prints as '?', so a pixel the drawing code never
  // touched shows up in the comparison. px is declared before canvas because members are
  // initialised in that order and the canvas needs px.data().
  Sheet(int32_t w, int32_t h) : px(static_cast<size_t>(w * h), gdi::Rgb(1, 2, 3)), canvas({px.data(), w, h, w}) {
    canvas.SetFillColour(kFill);
  }
};

TEST(DialogDrawing, BarFrameArrowShadowsAndThumb) {
  // A small bar shows every rule: 4-pixel arrow boxes (H / 2), shadows at
  // d - 1 = 2 and W - 2 = 18 down to row H - 2, the thumb 3d + 1 wide with
  // its shadow column at xr, and the thumb one row shorter than the frame.
  struct Case {
    int32_t position;
    const char* map;
  };
  // At position 0 the thumb's outline runs from column 4 to column 9 with its shadow at 10. At
  // position 100 it has moved five columns, to 9 through 14, and its shadow at 15 touches the
  // right arrow box, which begins at 16.
  const Case cases[] = {
      {0,
       "####################\n"
       "#o###oooo##ooooo#o##\n"
       "#o###oooo##ooooo#o##\n"
       "#o###oooo##ooooo#o##\n"
       "#o###oooo##ooooo#o##\n"
       "#o###oooo##ooooo#o##\n"
       "###########ooooo####\n"
       "####################\n"},
      {100,
       "####################\n"
       "#o##ooooo#oooo###o##\n"
       "#o##ooooo#oooo###o##\n"
       "#o##ooooo#oooo###o##\n"
       "#o##ooooo#oooo###o##\n"
       "#o##ooooo#oooo###o##\n"
       "####ooooo###########\n"
       "####################\n"},
  };
  for (const Case& k : cases) {
    Sheet s(20, 8);
    DrawBar(s.canvas, 0, 0, 20, 8, k.position);
    EXPECT_EQ(Map(s.px, 20, 8), k.map) << "position " << k.position;
  }
}

TEST(DialogDrawing, RaisedAndSunkenButtons) {
  StubFont font;
  struct Case {
    bool sunken;
    const char* map;
    int32_t textX, textY;
  };
  // The two states mirror each other: raised has its extra black line along the bottom and right,
  // sunken along the top and left. The sunken text also moves one pixel right and down, from
  // offset (4, 2) to (5, 3).
  const Case cases[] = {
      {false,
       "######\n"
       "#oooo#\n"
       "#ooo##\n"
       "######\n"
       "######\n",
       4 + 1, 2 + 1},
      {true,
       "######\n"
       "######\n"
       "##ooo#\n"
       "#oooo#\n"
       "######\n",
       5 + 1, 3 + 1},
  };
  for (const Case& k : cases) {
    // Drawn at (1, 1) so the text offsets are seen relative to a corner that is not the origin.
    Sheet s(8, 7);
    s.canvas.SelectFont(&font);
    if (k.sunken) {
      DrawSunkenButton(s.canvas, 1, 1, 6, 5, "On");
    } else {
      DrawRaisedButton(s.canvas, 1, 1, 6, 5, "Off");
    }
    // Cuts the 6 by 5 button out of the 8 by 7 sheet, leaving out the one-pixel margin, whose
    // colour Map would print as '?'.
    std::vector<uint32_t> inner;
    for (int32_t y = 1; y < 6; ++y)
      for (int32_t x = 1; x < 7; ++x) inner.push_back(s.px[static_cast<size_t>(y * 8 + x)]);
    EXPECT_EQ(Map(inner, 6, 5), k.map) << (k.sunken ? "sunken" : "raised");
    // An assertion rather than an expectation, because the next lines index the first call. The
    // list is cleared at the end of each round so that this count holds for the second button too.
    ASSERT_EQ(font.calls.size(), 1u);
    EXPECT_EQ(font.calls[0].x, k.textX);
    EXPECT_EQ(font.calls[0].y, k.textY);
    font.calls.clear();
  }
}

TEST_F(DialogTest, BackgroundBorderAndClientSize) {
  Open();
  ASSERT_EQ(rec.presents, 1);
  const int32_t w = d.clientWidth, h = d.clientHeight;
  EXPECT_EQ(Pixel(0, 0), kBlack);
  EXPECT_EQ(Pixel(w - 1, h / 2), kBlack);
  EXPECT_EQ(Pixel(w / 2, h - 1), kBlack);
  EXPECT_EQ(Pixel(1, 1), kFill);
  EXPECT_EQ(Pixel(w - 2, h - 2), kFill);
  EXPECT_EQ(Pixel(290, 150), kFill);  // right of every widget

  for (int32_t charWidth : {4, 8, 12, 20}) {
    StubFont f(charWidth);
    int32_t cw = 0, ch = 0;
    DialogClientSize(f, cw, ch);
    EXPECT_GE(cw, 293) << charWidth;  // 195 dialog units across
    EXPECT_GE(ch, 206) << charWidth;  // 137 down
    // The value text starts at x 260 and "100/30Sec" has nine characters. At width 20 it ends at
    // 260 + 180 = 440, so the client must be at least 442 wide to keep it left of the border
    // column; here the font, not the dialog units, sets the width.
    EXPECT_LT(260 + f.TextWidth("100/30Sec"), cw - 1) << charWidth;
    // Column 279 and row 194 are the last ones at which the Cancel button still reacts, so the
    // border must lie beyond both.
    EXPECT_GT(cw - 1, 279);
    EXPECT_GT(ch - 1, 194);
  }
}

TEST_F(DialogTest, StartValuesAndTextsWithoutAFile) {
  Open();
  // Compared as a sequence, so the order of drawing counts as well as places and texts. Reordering
  // the text calls in the paint code means reordering this list.
  const std::vector<StubFont::Call> expected = {
      {4, 4, "クオリティ"},   {260, 4, "Normal"},    {4, 24, "光の強さ"},   {260, 24, "2"},
      {4, 44, "光の広がり"},  {260, 44, "2"},        {4, 64, "発射間隔"},   {260, 64, "30/30Sec"},
      {4, 84, "表示速度"},    {260, 84, "1/30Sec"},  {54, 177, "SET"},      {184, 177, "Cancel"},
      {4, 104, "残像"},       {260, 104, "0"},       {4, 126, "水面描画"},  {105, 127, "On"},
      {180, 126, "反射"},     {235, 127, "On"},      {4, 150, "フラッシュ"}, {104, 150, "Off"},
  };
  EXPECT_EQ(font.calls, expected);
  // FrameRate's thumb stands at the right end, StartTime's at 26.
  EXPECT_EQ(BarPosition(d.settings, kWidgetFrameRate), 100);
  // StartTime runs from 5 to 100, so the default 30 gives (30 - 5) * 100 / 95 = 26 after
  // truncation. FrameRate runs the other way: its default 0 is the fastest rate and stands at the
  // right end.
  EXPECT_EQ(BarPosition(d.settings, kWidgetStartTime), 26);
  EXPECT_EQ(Pixel(100 + 8 + 119, 84), kBlack);      // thumb's left edge
  EXPECT_EQ(Pixel(100 + 22 + 119, 90), kBlack);     // its shadow
  EXPECT_EQ(Pixel(100 + 8 + 30, 64), kBlack);       // StartTime: k = 26 * 119 / 100 = 30
  EXPECT_EQ(Pixel(100 + 8 + 29, 70), kFill);
  // Opening and painting must not create the settings file.
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(DialogTest, ThumbPlaceAndSizeForGivenValues) {
  struct Case {
    int32_t widget;
    int32_t value;
    int32_t position;
  };
  // Positions are whole percentages of the travel, rounded down. LightPower 5 is step 4 of 7, so
  // 400 / 7 gives 57; LightRange 2 is step 1 of 7 and gives 14.
  const Case cases[] = {
      {kWidgetQuality, 0, 0},      {kWidgetQuality, 2, 40},     {kWidgetQuality, 5, 100},
      {kWidgetLightPower, 1, 0},   {kWidgetLightPower, 5, 57},  {kWidgetLightRange, 8, 100},
      {kWidgetLightRange, 2, 14},  {kWidgetStartTime, 5, 0},    {kWidgetStartTime, 100, 100},
      {kWidgetFrameRate, 1, 50},   {kWidgetFrameRate, 2, 0},    {kWidgetAfterImage, 96, 50},
      {kWidgetAfterImage, 192, 100},
  };
  // Indexed by widget number. Entry 0 stands for no widget, and 6 and 7 are the SET and Cancel
  // buttons, which have no thumb, so those places hold unused zeros.
  const int32_t tops[] = {0, 4, 24, 44, 64, 84, 0, 0, 104};
  for (const Case& k : cases) {
    SettingsRecord s;
    switch (k.widget) {
      case kWidgetQuality: s.Quality = k.value; break;
      case kWidgetLightPower: s.LightPower = k.value; break;
      case kWidgetLightRange: s.LightRange = k.value; break;
      case kWidgetStartTime: s.StartTime = k.value; break;
      case kWidgetFrameRate: s.FrameRate = k.value; break;
      default: s.AfterImage = k.value; break;
    }
    EXPECT_EQ(BarPosition(s, k.widget), k.position) << k.widget << " " << k.value;
    d.settings = s;
    // Paints directly instead of going through Open, because Init would load the settings again
    // and overwrite the record under test.
    PaintSettingsDialog(d);
    const int32_t top = tops[k.widget];
    // The thumb travels 119 pixels from x 108. Position 57 gives 57 * 119 / 100 = 67, so the left
    // edge is at 175.
    const int32_t left = 100 + 8 + k.position * 119 / 100;
    const std::string at = std::to_string(k.widget) + "/" + std::to_string(k.value);
    // Outline 14 wide (left .. left + 13) and 15 high, shadow column at left + 14.
    for (int32_t y = top; y < top + 15; ++y) {
      EXPECT_EQ(Pixel(left, y), kBlack) << at;
      EXPECT_EQ(Pixel(left + 13, y), kBlack) << at;
      EXPECT_EQ(Pixel(left + 14, y), kBlack) << at;
    }
    for (int32_t x = left + 1; x < left + 13; ++x) {
      EXPECT_EQ(Pixel(x, top + 14), kBlack) << at;
      EXPECT_EQ(Pixel(x, top + 7), kFill) << at;
    }
    // At position 0 the pixel to the left belongs to the arrow box's black edge, so there is no
    // track to look at.
    if (left > 108) {
      EXPECT_EQ(Pixel(left - 1, top + 7), kFill) << at;
    }
    // At position 100 the left edge is 227, and 227 + 15 = 242 is already the right arrow box.
    // Only smaller positions have free track beyond the shadow.
    if (left + 15 < 242) {
      EXPECT_EQ(Pixel(left + 15, top + 7), kFill) << at;
    }
  }
}

TEST_F(DialogTest, ArrowBoxShadowsOfTheDialogBars) {
  Open();
  // One paint with the start values is enough: the thumb and its shadow stay within x 108 to 241
  // and so do not cover the arrow boxes.
  for (int32_t top : {4, 24, 44, 64, 84, 104}) {
    // Left box x 100..107: shadow column 106 and row top + 14 from 101 to 106.
    for (int32_t y = top; y <= top + 14; ++y) EXPECT_EQ(Pixel(106, y), kBlack) << top;
    for (int32_t x = 101; x <= 106; ++x) EXPECT_EQ(Pixel(x, top + 14), kBlack) << top;
    EXPECT_EQ(Pixel(105, top + 13), kFill) << top;
    EXPECT_EQ(Pixel(101, top + 1), kFill) << top;
    // Right box x 242..249: shadow column 248 and row top + 14 from 243 to 248.
    for (int32_t y = top; y <= top + 14; ++y) EXPECT_EQ(Pixel(248, y), kBlack) << top;
    for (int32_t x = 243; x <= 248; ++x) EXPECT_EQ(Pixel(x, top + 14), kBlack) << top;
    EXPECT_EQ(Pixel(243, top + 13), kFill) << top;
    EXPECT_EQ(Pixel(247, top + 1), kFill) << top;
  }
}

TEST_F(DialogTest, HoverFillFollowsThePointerAndOnlyThatWidget) {
  Open();
  Move(160, 10);  // Quality's track
  EXPECT_EQ(d.hoveredWidget, kWidgetQuality);
  // One present from Open and one from the move: entering a widget repaints once.
  EXPECT_EQ(rec.presents, 2);
  EXPECT_EQ(Pixel(200, 10), kHover);  // track
  EXPECT_EQ(Pixel(102, 10), kHover);  // arrow box
  EXPECT_EQ(Pixel(200, 30), kFill);   // LightPower
  EXPECT_EQ(Pixel(2, 2), kFill);      // background

  Move(60, 185);  // SET
  EXPECT_EQ(Pixel(100, 185), kHover);
  EXPECT_EQ(Pixel(200, 10), kFill);
  Move(235, 130);  // Reflect, drawn sunken
  EXPECT_EQ(Pixel(260, 138), kHover);
  EXPECT_EQ(Pixel(100, 185), kFill);

  // Onto the background: one repaint, nothing highlighted. Moving about on
  // the background repaints no more.
  const int before = rec.presents;
  Move(290, 60);
  Move(295, 65);
  // Only a change of hovered widget repaints. The first move leaves Reflect and costs one present;
  // the second stays on the background and costs none.
  EXPECT_EQ(rec.presents, before + 1);
  EXPECT_EQ(d.hoveredWidget, 0);
  EXPECT_EQ(Pixel(260, 138), kFill);
  // Moving within one widget repaints nothing either.
  Move(110, 140);
  Move(120, 140);
  EXPECT_EQ(rec.presents, before + 2);
}

TEST_F(DialogTest, HitTestingIsStrictOnTheLeftAndTop) {
  struct Case {
    int32_t x, y, widget;
  };
  // A widget's outline column on the left and its top row miss, while its last column and row hit.
  // Quality covers x 100 to 249 and y 4 to 19, so 100 misses, 101 and 249 hit, and 250 misses. The
  // last two rows make sure that negative and extreme coordinates miss as well.
  const Case cases[] = {
      {100, 10, 0},   {101, 10, 1},   {150, 4, 0},    {150, 5, 1},    {249, 19, 1},   {250, 10, 0},
      {150, 20, 0},   {150, 25, 2},   {249, 119, 8},  {50, 185, 0},   {51, 176, 6},   {149, 194, 6},
      {150, 185, 0},  {181, 176, 7},  {279, 194, 7},  {279, 143, 10}, {280, 134, 0},  {149, 143, 9},
      {101, 149, 11}, {149, 167, 11}, {150, 160, 0},  {-5, -5, 0},    {INT32_MAX, INT32_MAX, 0},
  };
  EXPECT_EQ(FindWidgetAt(d, 150, 10), 0) << "the table hits nothing before the first paint";
  Open();
  for (const Case& k : cases) EXPECT_EQ(FindWidgetAt(d, k.x, k.y), k.widget) << k.x << "," << k.y;
}

TEST(DialogValues, TrackPositionGivesTheSettingForEveryBar) {
  struct Band {
    int32_t widget, first, last, value;
  };
  // Bounds are inclusive x positions on the track, 108 to 242. The end values get about half a
  // band, as each value owns the pixels nearest its thumb place: Quality 0 has 14 pixels and
  // Quality 1 has 27. FrameRate's values fall from left to right.
  const Band bands[] = {
      {kWidgetQuality, 108, 121, 0},    {kWidgetQuality, 122, 148, 1},    {kWidgetQuality, 149, 175, 2},
      {kWidgetQuality, 176, 202, 3},    {kWidgetQuality, 203, 228, 4},    {kWidgetQuality, 229, 242, 5},
      {kWidgetLightPower, 108, 118, 1}, {kWidgetLightPower, 119, 137, 2}, {kWidgetLightPower, 138, 156, 3},
      {kWidgetLightPower, 157, 175, 4}, {kWidgetLightPower, 176, 194, 5}, {kWidgetLightPower, 195, 213, 6},
      {kWidgetLightPower, 214, 232, 7}, {kWidgetLightPower, 233, 242, 8}, {kWidgetLightRange, 108, 118, 1},
      {kWidgetLightRange, 233, 242, 8}, {kWidgetFrameRate, 108, 141, 2},  {kWidgetFrameRate, 142, 208, 1},
      {kWidgetFrameRate, 209, 242, 0},  {kWidgetStartTime, 108, 108, 5},  {kWidgetStartTime, 242, 242, 100},
      {kWidgetStartTime, 175, 175, 52}, {kWidgetAfterImage, 108, 108, 0}, {kWidgetAfterImage, 242, 242, 192},
      {kWidgetAfterImage, 175, 175, 96},
  };
  for (const Band& b : bands)
    for (int32_t x = b.first; x <= b.last; ++x) EXPECT_EQ(BarValueAt(b.widget, x), b.value) << b.widget << " x " << x;
  // 191 is reachable by the arrows only.
  for (int32_t x = 108; x <= 242; ++x) EXPECT_NE(BarValueAt(kWidgetAfterImage, x), 191) << x;
}

TEST_F(DialogTest, PressOnATrackSetsTheValueAndItsText) {
  struct Case {
    int32_t x, y;
    // A pointer to member lets one table name a different setting in each row, and the loop reads
    // it through d.settings.
    int32_t SettingsRecord::*field;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {121, 10, &SettingsRecord::Quality, 0, "Lowest"},    {122, 10, &SettingsRecord::Quality, 1, "Low"},
      {229, 10, &SettingsRecord::Quality, 5, "Highest"},   {141, 90, &SettingsRecord::FrameRate, 2, "1/10Sec"},
      {142, 90, &SettingsRecord::FrameRate, 1, "1/15Sec"}, {209, 90, &SettingsRecord::FrameRate, 0, "1/30Sec"},
      {242, 110, &SettingsRecord::AfterImage, 192, "192"}, {108, 70, &SettingsRecord::StartTime, 5, "5/30Sec"},
      {242, 50, &SettingsRecord::LightRange, 8, "8"},      {108, 30, &SettingsRecord::LightPower, 1, "1"},
  };
  Open();
  for (const Case& k : cases) {
    // Cleared so that only texts from the repaint caused by this press can satisfy the search
    // below.
    font.calls.clear();
    const int before = rec.presents;
    Press(k.x, k.y);
    Send(DialogEventType::ButtonUp);
    EXPECT_EQ(d.settings.*k.field, k.value) << k.x << "," << k.y;
    EXPECT_EQ(rec.presents, before + 1);
    bool shown = false;
    // Bars stand 20 pixels apart with their text 4 below each multiple of 20, so a press at y 90
    // gives 90 / 20 * 20 + 4 = 84, the FrameRate row.
    for (const auto& c : font.calls) shown |= c.x == 260 && c.y == (k.y / 20) * 20 + 4 && c.text == k.text;
    EXPECT_TRUE(shown) << k.text;
  }
  EXPECT_EQ(d.hoveredWidget, 0) << "a press never changes the hovered widget";
}

TEST_F(DialogTest, ArrowsStepTowardsThemselvesAndClamp) {
  struct Case {
    int32_t y;
    int32_t SettingsRecord::*field;
    int32_t start;
    int32_t x;  // 101..107 left arrow, 243..249 right arrow
    int32_t after;
  };
  // An arrow moves the thumb its own way, not the number. For FrameRate the left arrow therefore
  // raises the value, 0 to 1, and the right one lowers it. At the end of a range the value stays
  // put.
  const Case cases[] = {
      {10, &SettingsRecord::Quality, 2, 101, 1},       {10, &SettingsRecord::Quality, 0, 107, 0},
      {10, &SettingsRecord::Quality, 4, 243, 5},       {10, &SettingsRecord::Quality, 5, 249, 5},
      {30, &SettingsRecord::LightPower, 1, 104, 1},    {30, &SettingsRecord::LightPower, 8, 245, 8},
      {50, &SettingsRecord::LightRange, 2, 104, 1},    {50, &SettingsRecord::LightRange, 7, 245, 8},
      {70, &SettingsRecord::StartTime, 5, 104, 5},     {70, &SettingsRecord::StartTime, 100, 245, 100},
      {70, &SettingsRecord::StartTime, 30, 245, 31},   {90, &SettingsRecord::FrameRate, 0, 104, 1},
      {90, &SettingsRecord::FrameRate, 2, 104, 2},     {90, &SettingsRecord::FrameRate, 1, 245, 0},
      {90, &SettingsRecord::FrameRate, 0, 245, 0},     {110, &SettingsRecord::AfterImage, 192, 104, 191},
      {110, &SettingsRecord::AfterImage, 0, 104, 0},   {110, &SettingsRecord::AfterImage, 192, 245, 192},
  };
  Open();
  for (const Case& k : cases) {
    // Written straight into the dialog's record, so each row starts from its own value whatever
    // the previous row left.
    d.settings.*k.field = k.start;
    const int before = rec.presents;
    Press(k.x, k.y);
    EXPECT_EQ(d.settings.*k.field, k.after) << k.y << " from " << k.start << " at " << k.x;
    EXPECT_EQ(rec.presents, before + 1) << "every step repaints, clamped or not";
    EXPECT_EQ(d.draggedBar, 0) << "an arrow starts no drag";
  }
}

TEST_F(DialogTest, DragRules) {
  Open();
  Press(150, 10);
  EXPECT_EQ(d.settings.Quality, 2);
  // The press both sets the value and starts the drag; the moves that follow set it again from
  // each new x.
  EXPECT_EQ(d.draggedBar, kWidgetQuality);
  Move(200, 10);
  EXPECT_EQ(d.settings.Quality, 3);
  Move(130, 12);
  EXPECT_EQ(d.settings.Quality, 1);
  // The arrow zones keep the drag but change nothing.
  Move(245, 10);
  Move(102, 10);
  EXPECT_EQ(d.settings.Quality, 1);
  EXPECT_EQ(d.draggedBar, kWidgetQuality);
  Move(240, 10);
  EXPECT_EQ(d.settings.Quality, 5);
  // Onto another widget: the drag ends; coming back without a press changes nothing.
  Move(150, 30);
  EXPECT_EQ(d.draggedBar, 0);
  // On LightPower's track x 150 would mean 3. The value still being 2 shows that the drag did not
  // pass to the bar the pointer moved onto.
  EXPECT_EQ(d.settings.LightPower, 2);
  Move(130, 10);
  EXPECT_EQ(d.settings.Quality, 5);

  // Onto the background, and a release, end it the same way.
  Press(130, 10);
  EXPECT_EQ(d.settings.Quality, 1);
  Move(300, 10);
  EXPECT_EQ(d.draggedBar, 0);
  Move(200, 10);
  // Position 200 would give 3 if the drag had survived the trip across the background.
  EXPECT_EQ(d.settings.Quality, 1);
  Press(200, 10);
  Send(DialogEventType::ButtonUp, 200, 10);
  Move(150, 10);
  // The press at 200 gave 3. After the release, a move to 150, which would mean 2, must leave it
  // alone.
  EXPECT_EQ(d.settings.Quality, 3);
}

TEST_F(DialogTest, TogglesFlipAndRepaint) {
  struct Case {
    int32_t x, y;
    int32_t SettingsRecord::*field;
  };
  const Case cases[] = {{120, 130, &SettingsRecord::WaterDraw},
                        {250, 130, &SettingsRecord::Reflect},
                        {120, 160, &SettingsRecord::Flash}};
  Open();
  for (const Case& k : cases) {
    const int32_t start = d.settings.*k.field;
    Press(k.x, k.y);
    EXPECT_EQ(d.settings.*k.field, 1 - start);
    Press(k.x, k.y);
    EXPECT_EQ(d.settings.*k.field, start);
  }
  // One present from Open plus two presses on each of three buttons.
  EXPECT_EQ(rec.presents, 1 + 6);
  // Flash on is drawn sunken: the inner line runs along the top.
  Press(120, 160);
  EXPECT_EQ(Pixel(120, 149), kBlack);
  EXPECT_EQ(Pixel(120, 166), kFill);
  Press(120, 160);
  EXPECT_EQ(Pixel(120, 149), kFill);
  EXPECT_EQ(Pixel(120, 166), kBlack);
}

TEST_F(DialogTest, PressBesideReflectOrOnTheBackgroundDoesNothing) {
  Open();
  const SettingsRecord before = d.settings;
  const int presents = rec.presents;
  // The points sit just outside widgets or on labels. 280 is one past Reflect's last reacting
  // column, and 230 is its left outline column, which misses under the strict left edge.
  for (auto [x, y] : {std::pair{280, 134}, {290, 130}, {320, 140}, {50, 60}, {230, 130}}) Press(x, y);
  EXPECT_EQ(rec.presents, presents);
  // Comparing the raw record also catches a change in a setting this test does not name.
  EXPECT_EQ(0, std::memcmp(&before, &d.settings, sizeof before));
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(DialogTest, SetWritesTheShownValuesThenEndsAndQuits) {
  Open();
  Press(190, 10);   // Quality 3
  Press(245, 70);   // StartTime 31
  Press(250, 130);  // Reflect off
  Press(100, 185);  // SET
  // No message entry means the write succeeded, and the end of the dialog comes before the quit
  // request.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"end 1", "quit 0"}));
  // The fresh record starts with Quality 2, StartTime 30 and Reflect 1, so 3, 31 and 0 can only
  // have come from the file.
  SettingsRecord read;
  EngineParams params;
  ReadSettings(d.settingsDir, read, params);
  EXPECT_EQ(read.Quality, 3);
  EXPECT_EQ(read.StartTime, 31);
  EXPECT_EQ(read.Reflect, 0);
  EXPECT_EQ(0, std::memcmp(&read, &d.settings, sizeof read));
}

TEST_F(DialogTest, SetFailureShowsItsMessageBeforeTheDialogEnds) {
  std::ofstream(dir_ / "blocker") << "a file, not a directory";
  // A directory cannot be made below a regular file, so the write must fail. The failure is only
  // reported: the dialog still ends with 1 and quits, as after a successful write.
  d.settingsDir = (dir_ / "blocker" / "sub").string();
  Open();
  Press(100, 185);
  ASSERT_EQ(rec.log.size(), 3u);
  EXPECT_EQ(rec.log[0], "message 設定が書き込めなかったです(/_;) | Orun_kel's - Lumivanta Version2.0");
  EXPECT_EQ(rec.log[1], "end 1");
  EXPECT_EQ(rec.log[2], "quit 0");
}

TEST_F(DialogTest, CancelAndCommandsEndWithoutWriting) {
  struct Case {
    const char* name;
    bool press;
    int command;
    std::vector<std::string> log;
    bool handled;
  };
  // The Cancel button ends with 2 and requests a quit, while the two commands end the dialog
  // without one. The confirm command gives the same result as SET but writes no file, and an
  // unknown command is left unhandled.
  const Case cases[] = {
      {"Cancel", true, 0, {"end 2", "quit 0"}, false},
      {"confirm", false, kCommandOk, {"end 1"}, true},
      {"cancel", false, kCommandCancel, {"end 2"}, true},
      {"other", false, 3, {}, false},
  };
  for (const Case& k : cases) {
    rec.log.clear();
    Open();
    // Two settings are changed first, so there is something that a mistaken write would have
    // stored.
    Press(190, 10);
    Press(120, 160);
    // Press drops the event's result, so for the button row the comma expression supplies false
    // itself.
    const bool handled = k.press ? (Press(200, 185), false) : Send(DialogEventType::Command, 0, 0, k.command);
    EXPECT_EQ(handled, k.handled) << k.name;
    EXPECT_EQ(rec.log, k.log) << k.name;
    EXPECT_FALSE(fs::exists(SettingsFile())) << k.name;
  }
}

TEST_F(DialogTest, EventResults) {
  EXPECT_TRUE(Send(DialogEventType::Init));
  EXPECT_FALSE(Send(DialogEventType::Paint));
  EXPECT_FALSE(Send(DialogEventType::PointerMove, 150, 10));
  EXPECT_FALSE(Send(DialogEventType::ButtonDown, 150, 10));
  EXPECT_FALSE(Send(DialogEventType::ButtonUp, 150, 10));
}

TEST_F(DialogTest, InitReadsTheFile) {
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before Init reads it. AfterImage 500 lies above the limit of 192 and must read as 0.
  std::ofstream(SettingsFile()) << "Quality=5\r\nFrameRate=2\r\nAfterImage=500\r\nFlash=1\r\n";
  Open();
  EXPECT_EQ(d.settings.Quality, 5);
  EXPECT_EQ(d.settings.FrameRate, 2);
  EXPECT_EQ(d.settings.AfterImage, 0);
  bool shown = false;
  for (const auto& c : font.calls) shown |= c.text == "1/10Sec" && c.y == 84;
  EXPECT_TRUE(shown);
}

TEST_F(DialogTest, OddClientSizesAndNoFontOrWindow) {
  // Sizes of zero, below zero and smaller than the layout. There is nothing to compare here; the
  // test passes if painting returns.
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {50, 300}, {-4, 10}}) {
    d.clientWidth = w;
    d.clientHeight = h;
    PaintSettingsDialog(d);
  }
  // With all four collaborators null, opening, pressing and cancelling must still run through
  // without using them.
  d.font = nullptr;
  d.window = nullptr;
  d.quit = nullptr;
  d.messages = nullptr;
  d.clientWidth = 20;
  d.clientHeight = 20;
  Open();
  Press(150, 10);
  Send(DialogEventType::Command, 0, 0, kCommandCancel);
  SUCCEED();
}

}  // namespace
}  // namespace lv
