// The command line: own options, the screen-saver managers' window options,
// and the modes on whatever remains.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace lv {
namespace {

// Splits the line at blanks, without any quoting, and puts a program name in front. An empty line
// therefore parses as a call without arguments.
CommandLine Parse(const std::string& line) {
  std::vector<std::string> words{"lumivanta"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<const char*> argv;
  // The pointers refer to the strings in words, which must not grow from here on, or they could
  // dangle during the parse.
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// For arguments that contain blanks, which Parse would split. The vector is taken by value, so the
// program name can be inserted without touching the caller's list.
CommandLine ParseArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "lumivanta");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Modes are known by their first letter, in either case and after a slash or a dash. A preview's
// window number is read leniently: "12ab" gives 12, while "x" and the too large 99999999999 give
// 0. The settings mode takes its window only after a colon, so "/c 5" leaves it at 0. No words at
// all, or bare dashes and slashes, open the settings.
TEST(CommandLine, Modes) {
  const struct {
    const char* line;
    Action action;
    DisplayTarget target;
    uint64_t windowId;
  } cases[] = {
      {"/s", Action::Display, DisplayTarget::FullScreen, 0},
      {"-S", Action::Display, DisplayTarget::FullScreen, 0},
      {"/save", Action::Display, DisplayTarget::FullScreen, 0},
      {"/p 1234", Action::Display, DisplayTarget::Preview, 1234},
      {"/P 77", Action::Display, DisplayTarget::Preview, 77},
      {"-l 99", Action::Display, DisplayTarget::Preview, 99},
      {"/L 5", Action::Display, DisplayTarget::Preview, 5},
      {"/p", Action::Display, DisplayTarget::Preview, 0},
      {"/p x", Action::Display, DisplayTarget::Preview, 0},
      {"/p 12ab", Action::Display, DisplayTarget::Preview, 12},
      {"/p 99999999999", Action::Display, DisplayTarget::Preview, 0},
      {"/c", Action::Settings, DisplayTarget::FullScreen, 0},
      {"/c:4321", Action::Settings, DisplayTarget::FullScreen, 4321},
      {"-C:12", Action::Settings, DisplayTarget::FullScreen, 12},
      {"/c 5", Action::Settings, DisplayTarget::FullScreen, 0},
      {"", Action::Settings, DisplayTarget::FullScreen, 0},
      {"/ - /", Action::Settings, DisplayTarget::FullScreen, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, c.action);
    // The target matters only to a display. In the settings rows FullScreen merely fills the
    // column.
    if (c.action == Action::Display) {
      EXPECT_EQ(parsed.target, c.target);
    }
    // Checked for the settings too, because "/c:4321" hands the dialog a window number.
    EXPECT_EQ(parsed.windowId, c.windowId);
  }
}

// An exit status keeps 8 bits, so the -1 of the name is seen as 255. The rows with two dashes show
// that such a word has to match an option's whole name: "--shoot" is not taken for "/s", nor
// "--quality5" for "--quality 5".
TEST(CommandLine, PasswordChangeAndUnknownModesEndWithMinusOne) {
  const struct {
    const char* line;
    bool unknown;  // else the password change, which is not available
  } cases[] = {{"/a 123", false}, {"-A", false},      {"/x", true},          {"hello", true},
               {"--bogus", true}, {"/1", true},       {"--shoot", true},     {"--count 5", true},
               {"--list", true},  {"--/s", true},     {"/s --quality5", true}, {"--", true},
               {"--root --bogus", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    // The message has to be a single line, without a line feed at its end.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    if (c.unknown) {
      EXPECT_NE(parsed.error.find("Unrecognised option"), std::string::npos) << parsed.error;
      // The usage text is asked for after an unknown word but not after the password request,
      // which was understood and is just not offered.
      EXPECT_TRUE(parsed.usage);
    } else {
      EXPECT_NE(parsed.error.find("password is not available"), std::string::npos) << parsed.error;
      EXPECT_FALSE(parsed.usage);
    }
  }
}

// One dash or a slash keeps the first-letter rule of Windows-style callers;
// two dashes never do (see the unrecognised cases above).
TEST(CommandLine, OneDashWordsFallIntoModesByTheirFirstLetter) {
  const struct {
    const char* line;
    Action action;
  } cases[] = {{"-shoot", Action::Display}, {"-count", Action::Settings}, {"-list 7", Action::Display},
               {"-h", Action::Help},        {"-v", Action::Version},     {"--v /s", Action::Version}};
  // "-shoot" counts as s, "-count" as c and "-list 7" as l with a window number. In "--v /s" the
  // version wins over the display mode that follows it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Parse(c.line).action, c.action);
  }
}

// Covers both spellings of a value, "--quality 5" and "-quality=0", and options before or after
// the mode. An option given twice keeps its last value: "--after-image 192 --after-image=+7" ends
// as 7, which also shows that a plus sign is accepted. The switches store 1, or 0 in their "no"
// form.
TEST(CommandLine, SettingOptionsOverrideForOneRunInEveryDisplayModeAndRender) {
  const struct {
    const char* line;
    Action action;
    std::vector<std::pair<size_t, int32_t>> given;  // index into kSettingRanges, value
  } cases[] = {
      {"/s --quality 5", Action::Display, {{0, 5}}},
      {"-quality=0 /s", Action::Display, {{0, 0}}},
      {"/p 123 --light-power 8 --light-range=1", Action::Display, {{1, 8}, {2, 1}}},
      {"--root --start-time 100 -frame-rate=2", Action::Display, {{3, 100}, {4, 2}}},
      {"--window-id 5 --after-image 192 --after-image=+7", Action::Display, {{5, 7}}},
      {"--window --no-water --reflect --flash", Action::Display, {{6, 0}, {7, 1}, {8, 1}}},
      {"-s --water -no-reflect -no-flash", Action::Display, {{6, 1}, {7, 0}, {8, 0}}},
      {"--render 3 --start-time 5 --no-reflect", Action::Render, {{3, 5}, {7, 0}}},
      {"/s", Action::Display, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    ASSERT_EQ(parsed.action, c.action) << parsed.error;
    // Starts with nothing given, so only the options listed in the row are marked.
    SettingOverrides expected;
    for (const auto& [index, value] : c.given) {
      expected.given[index] = true;
      expected.value[index] = value;
    }
    // A render carries its own copy of the overrides, and that copy is the one examined here.
    const SettingOverrides& got = c.action == Action::Render ? parsed.render.overrides : parsed.overrides;
    // Compares the flags of all settings at once, so an option that marks a neighbouring setting
    // by mistake fails as well.
    EXPECT_EQ(got.given, expected.given);
    for (size_t i = 0; i < expected.given.size(); ++i) {
      // Values are compared only where one was given; what stands in the other places is left
      // open.
      if (expected.given[i]) {
        EXPECT_EQ(got.value[i], expected.value[i]) << kSettingRanges[i].key;
      }
    }
  }
}

// Most rows sit just beyond a limit, such as 6 for a top of 5 or 4 for a bottom of 5. "--quality
// -1" must complain about the range, which means that the next word is taken as the value even
// though it starts with a dash. A number too large for 32 bits gets the same message and must not
// wrap into the range.
TEST(CommandLine, SettingValuesOutsideTheirRangeNameTheOptionAndTheRange) {
  const struct {
    const char* line;
    const char* message;  // expected within the error
  } cases[] = {
      {"/s --quality 6", "--quality takes a whole number from 0 to 5"},
      {"/s --quality -1", "--quality takes a whole number from 0 to 5"},
      {"/s --quality 2.5", "--quality takes a whole number from 0 to 5"},
      {"/s --quality=", "--quality takes a whole number from 0 to 5"},
      {"/s --quality 99999999999", "--quality takes a whole number from 0 to 5"},
      {"/s --light-power 0", "--light-power takes a whole number from 1 to 8"},
      {"/s --light-range 9", "--light-range takes a whole number from 1 to 8"},
      {"/s --start-time 4", "--start-time takes a whole number from 5 to 100"},
      {"--root --start-time=101", "--start-time takes a whole number from 5 to 100"},
      {"--render 2 --frame-rate x", "--frame-rate takes a whole number from 0 to 2"},
      {"/p 5 --after-image 193", "--after-image takes a whole number from 0 to 192"},
      {"/s --quality", "--quality needs a value"},
      {"/s --flash=1", "--flash takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    // Looks for the text anywhere in the message, so words around it may change without breaking
    // the test.
    EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
  }
}

TEST(CommandLine, TheSettingsDialogRefusesSettingOptions) {
  // "--flash" stands alone on purpose: without a mode the settings dialog is chosen, so the option
  // is refused there as well.
  for (const char* line : {"/c --quality 3", "--flash", "--no-water -c:123", "/c --reflect --quality 1"}) {
    SCOPED_TRACE(line);
    const CommandLine parsed = Parse(line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    EXPECT_NE(parsed.error.find("settings dialog"), std::string::npos) << parsed.error;
  }
  // The message has to contain "--reflect", which comes first on the line although its index in
  // the setting table, 7, lies behind the 0 of quality.
  EXPECT_NE(Parse("/c --reflect --quality 1").error.find("--reflect"), std::string::npos);
}

// Window numbers may be decimal or hexadecimal with either case of the prefix: 0x42 is 66 and 0XFF
// is 255. An explicit window number beats "--root" in both orders, and "--fps" beside "--root"
// leaves the target alone.
TEST(CommandLine, WindowOptionsOfTheScreenSaverManagers) {
  const struct {
    const char* line;
    DisplayTarget target;
    uint64_t windowId;
  } cases[] = {
      {"--root", DisplayTarget::Root, 0},
      {"-root", DisplayTarget::Root, 0},
      {"--window-id 0x1a00007", DisplayTarget::WindowId, 0x1a00007},
      {"-window-id 12345", DisplayTarget::WindowId, 12345},
      {"--window-id=0XFF", DisplayTarget::WindowId, 255},
      // xscreensaver's preview appends --window-id to the --root command.
      {"--root --window-id 0x42", DisplayTarget::WindowId, 0x42},
      {"-window-id 66 -root", DisplayTarget::WindowId, 66},
      {"--root --fps", DisplayTarget::Root, 0},
      {"--window", DisplayTarget::Desktop, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Display);
    EXPECT_EQ(parsed.target, c.target);
    EXPECT_EQ(parsed.windowId, c.windowId);
  }
}

// The window system is chosen apart from the target, so it is combined here with each kind of
// mode, the settings dialog included. Auto stands for no choice given.
TEST(CommandLine, TheWindowSystemAndTheBackground) {
  const struct {
    const char* line;
    Action action;
    DisplayTarget target;
    WindowSystem system;
  } cases[] = {
      {"/s --backend wayland", Action::Display, DisplayTarget::FullScreen, WindowSystem::Wayland},
      {"-backend=x11 /s", Action::Display, DisplayTarget::FullScreen, WindowSystem::X11},
      {"--background", Action::Display, DisplayTarget::Background, WindowSystem::Auto},
      {"-background --backend=wayland", Action::Display, DisplayTarget::Background, WindowSystem::Wayland},
      {"--window --backend wayland", Action::Display, DisplayTarget::Desktop, WindowSystem::Wayland},
      {"--root --backend x11", Action::Display, DisplayTarget::Root, WindowSystem::X11},
      // The screen-saver managers' window options win over --background.
      {"--background --root", Action::Display, DisplayTarget::Root, WindowSystem::Auto},
      {"/c --backend wayland", Action::Settings, DisplayTarget::FullScreen, WindowSystem::Wayland},
      {"/s", Action::Display, DisplayTarget::FullScreen, WindowSystem::Auto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    // Stops at the first wrong action and shows the parser's message, as comparing the remaining
    // fields would only add noise.
    ASSERT_EQ(parsed.action, c.action) << parsed.error;
    EXPECT_EQ(parsed.windowSystem, c.system);
    if (c.action == Action::Display) {
      EXPECT_EQ(parsed.target, c.target);
      // The choice must also survive the conversion to the request that is handed to the display
      // code.
      EXPECT_EQ(MakeDisplayRequest(parsed).windowSystem, c.system);
    }
  }
  // A window system that does not exist, none at all, and X windows asked
  // of the Wayland back end.
  const struct {
    const char* line;
    const char* error;
  } refused[] = {
      {"/s --backend mir", "--backend: not a window system (x11 or wayland) \"mir\""},
      {"/s --backend=", "--backend: not a window system (x11 or wayland) \"\""},
      {"/s --backend", "--backend needs a value"},
      {"--root --backend wayland", "--backend wayland: --root, --window-id and /p draw into X windows, which need x11"},
      {"/p 12 --backend wayland", "--backend wayland: --root, --window-id and /p draw into X windows, which need x11"},
      {"--background=1", "--background takes no value"},
  };
  // Unlike most failure tables here, this one compares the entire message, so a change of wording
  // has to be made in both places. An empty value counts as a wrong name, while a missing one is
  // reported as missing.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The size is optional and may follow as the next word or after an equals sign; without it the
// window is 1280x720.
TEST(CommandLine, DesktopWindowSize) {
  const struct {
    const char* line;
    int32_t width, height;
  } cases[] = {{"--window", 1280, 720}, {"--window 640x480", 640, 480}, {"-window=800x600", 800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    ASSERT_EQ(parsed.action, Action::Display);
    EXPECT_EQ(parsed.desktopWidth, c.width);
    EXPECT_EQ(parsed.desktopHeight, c.height);
  }
}

TEST(CommandLine, OwnOptions) {
  EXPECT_EQ(Parse("--help").action, Action::Help);
  // Help wins over a mode on the same line, so nothing is displayed.
  EXPECT_EQ(Parse("-help /s").action, Action::Help);
  EXPECT_EQ(Parse("--version").action, Action::Version);

  // The directory is accepted before or after the mode, with one dash or two, and must not change
  // which mode is chosen.
  const CommandLine dialog = Parse("--settings-dir /tmp/lv /c");
  EXPECT_EQ(dialog.action, Action::Settings);
  EXPECT_EQ(dialog.settingsDir, "/tmp/lv");
  const CommandLine full = Parse("/s -settings-dir=/x");
  EXPECT_EQ(full.action, Action::Display);
  EXPECT_EQ(full.settingsDir, "/x");
  // A directory with blanks is one argument.
  EXPECT_EQ(ParseArgs({"--settings-dir", "/my dir", "--root"}).settingsDir, "/my dir");
}

// 0 means that no scale was given. "-scale=1" stands without a mode and so also shows that such an
// option does not stop the settings from being the default.
TEST(CommandLine, ScaleReachesTheDialogAndTheDisplays) {
  const struct {
    const char* line;
    Action action;
    int32_t scale;
  } cases[] = {
      {"/c", Action::Settings, 0},          {"--scale 2 /c:7", Action::Settings, 2},
      {"-scale=1", Action::Settings, 1},    {"/s --scale 4", Action::Display, 4},
      {"--window --scale 3", Action::Display, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.scale, c.scale);
  }
}

TEST(CommandLine, HeadlessRender) {
  // Gives nearly all options of a render in one line, to show that they do not swallow each
  // other's values.
  const CommandLine r =
      Parse("--render 900 --size 320x200 --seed 0x10 --settings-dir /s --png /p --state st.txt --trace tr.txt");
  ASSERT_EQ(r.action, Action::Render);
  EXPECT_EQ(r.render.frames, 900u);
  EXPECT_EQ(r.render.width, 320);
  EXPECT_EQ(r.render.height, 200);
  // The seed is read as hexadecimal after 0x. Sizes are not: "--size 0x10" is among the refused
  // values further down.
  EXPECT_EQ(r.render.seed, 16u);
  EXPECT_EQ(r.settingsDir, "/s");
  EXPECT_EQ(r.render.pngDir, "/p");
  EXPECT_EQ(r.render.stateFile, "st.txt");
  EXPECT_EQ(r.render.traceFile, "tr.txt");

  // Only the frame count is given here, so the lines below pin down the defaults. Empty paths mean
  // that no such output was asked for.
  const CommandLine d = Parse("-render 3");
  ASSERT_EQ(d.action, Action::Render);
  EXPECT_EQ(d.render.width, 800);
  EXPECT_EQ(d.render.height, 600);
  EXPECT_EQ(d.render.seed, 0u);
  EXPECT_TRUE(d.render.pngDir.empty());
  EXPECT_TRUE(d.render.videoFile.empty());
  // -1 stands for no quality given. It has to differ from 0, which is a valid choice as the next
  // case shows.
  EXPECT_EQ(d.render.videoQuality, -1);
  EXPECT_FALSE(d.render.quiet);
  EXPECT_FALSE(d.render.stats);

  const CommandLine v = Parse("--render 60 --video a.webm --video-quality=0 --quiet --stats");
  ASSERT_EQ(v.action, Action::Render);
  EXPECT_EQ(v.render.videoFile, "a.webm");
  EXPECT_EQ(v.render.videoQuality, 0);
  EXPECT_TRUE(v.render.quiet);
  EXPECT_TRUE(v.render.stats);
  // 51 is the highest quality value accepted; 52 is refused in the table of bad values.
  EXPECT_EQ(Parse("--render 1 --video-quality 51").render.videoQuality, 51);
}

// --stats also belongs to the display modes.
TEST(CommandLine, StatsInDisplayModes) {
  // The option may stand before or after the mode and with one dash or two. In "--stats --window
  // 640x480" and "--stats /p 5" it must also not take the following word as its value.
  for (const char* line : {"--stats /s", "/s --stats", "--root -stats", "--stats --window 640x480", "--stats /p 5"}) {
    SCOPED_TRACE(line);
    const CommandLine c = Parse(line);
    EXPECT_EQ(c.action, Action::Display);
    // This is the field for the displays; a render is checked through its own one in
    // HeadlessRender.
    EXPECT_TRUE(c.stats);
  }
  EXPECT_FALSE(Parse("/s").stats);
}

// Every mode takes the device's thread count; 0 leaves it automatic.
TEST(CommandLine, ThreadCountForEveryMode) {
  const struct {
    const char* line;
    Action action;
    int32_t threads;
  } cases[] = {
      {"/s", Action::Display, 0},
      {"--threads 1 /s", Action::Display, 1},
      {"/p 12 -threads=3", Action::Display, 3},
      {"--root --threads 64", Action::Display, 64},
      {"--window --threads=2", Action::Display, 2},
      {"--threads 8 /c", Action::Settings, 8},
      {"--render 5 --threads 4", Action::Render, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    // A thread count in front of the mode must not keep the mode word from being found, as in
    // "--threads 1 /s".
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.threads, c.threads);
    // The count is copied into the render's part whatever the mode is, so both fields have to
    // agree in each row.
    EXPECT_EQ(parsed.render.threads, c.threads);
  }
  // A count beyond the limit has to name the permitted range. Zero cannot be asked for explicitly
  // either: "--threads 0" is refused further down, although 0 is the default.
  EXPECT_NE(Parse("--threads 99 /s").error.find("1 to 64"), std::string::npos);
}

// Every mode takes the device; auto when none is given.
TEST(CommandLine, DeviceForEveryMode) {
  // An explicit "auto" gives the same value as leaving the option out, so the two cannot be told
  // apart after parsing.
  const struct {
    const char* line;
    Action action;
    gfx::DeviceKind device;
  } cases[] = {
      {"/s", Action::Display, gfx::DeviceKind::Auto},
      {"--device gl /s", Action::Display, gfx::DeviceKind::Gl},
      {"/p 12 -device=software", Action::Display, gfx::DeviceKind::Software},
      {"--root --device=gl", Action::Display, gfx::DeviceKind::Gl},
      {"--window --device auto", Action::Display, gfx::DeviceKind::Auto},
      {"--device software /c", Action::Settings, gfx::DeviceKind::Software},
      {"--render 5 --device gl", Action::Render, gfx::DeviceKind::Gl},
      {"--render 5", Action::Render, gfx::DeviceKind::Auto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.device, c.device);
    EXPECT_EQ(parsed.render.device, c.device);
    // The request is built for the settings and render rows too, so the conversion has to carry
    // the device over whatever the action is.
    EXPECT_EQ(MakeDisplayRequest(parsed).device, c.device);
  }
  // A name that is close but wrong is refused with the list of valid names, not replaced by a
  // default.
  const std::string error = Parse("--device opengl /s").error;
  EXPECT_NE(error.find("auto, gl or software"), std::string::npos) << error;
}

// The numbers here are strict, unlike the window number of "/p": "12abc" is refused outright, and
// so is 0x1ffffffff, which needs 33 bits. Device names are case sensitive. Some rows have a good
// value in the wrong place: "--png", "--video" and "--quiet" fail without "--render".
TEST(CommandLine, BadValuesFailWithAMessageNamingTheOption) {
  const struct {
    const char* line;
    const char* option;
  } cases[] = {
      {"--window-id", "--window-id"},       {"--window-id 12abc", "--window-id"},
      {"--window-id 0x", "--window-id"},    {"--window-id 0x1ffffffff", "--window-id"},
      {"--window-id -5", "--window-id"},    {"--render", "--render"},
      {"--render ten", "--render"},         {"--render 5 --size 0x10", "--size"},
      {"--render 5 --size 640", "--size"},  {"--render 5 --size 99999x10", "--size"},
      {"--render 5 --seed x", "--seed"},    {"--png out", "--png"},
      {"--settings-dir", "--settings-dir"}, {"--window=big", "--window"},
      {"--root=1", "--root"},               {"--scale 0 /c", "--scale"},
      {"--scale 5", "--scale"},             {"--scale x2", "--scale"},
      {"--scale", "--scale"},
      {"--render 5 --video", "--video"},    {"--render 5 --video=", "--video"},
      {"--render 5 --png=", "--png: not a directory \"\""},
      {"--render 5 --state=", "--state: not a file name \"\""},
      {"--render 5 --trace=", "--trace: not a file name \"\""},
      {"--render 5 --video-quality 52", "--video-quality"},
      {"--render 5 --video-quality -1", "--video-quality"},
      {"--video a.mp4", "--video"},          {"--quiet /s", "--quiet"},
      {"--stats=1", "--stats"},
      {"--threads 0 /s", "--threads"},
      {"--threads 65 /s", "--threads"},     {"--render 5 --threads=x", "--threads"},
      {"-threads=-2 --root", "--threads"},  {"--render 5 --threads", "--threads"},
      {"--device GL /s", "--device"},       {"--render 5 --device", "--device"},
      {"--device= --root", "--device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    // The option is searched for in its two-dash form, so "-threads=-2" has to be reported as
    // "--threads" as well.
    EXPECT_NE(parsed.error.find(c.option), std::string::npos) << parsed.error;
  }
}

// Both the area and the single side are limited. 8192x8193 is 67117056 pixels, 8192 over the
// limit, while 16385x1 is tiny in area and fails because of its width. The very large numbers must
// be refused as sizes and not wrap into something small.
TEST(CommandLine, SizesOverTheSurfaceLimitAreRefusedNamingIt) {
  const struct {
    const char* line;
    const char* option;
  } cases[] = {
      {"--window 16384x16384", "--window"},   {"--window=8192x8193", "--window"},
      {"-window 16385x1", "--window"},        {"--render 1 --size 16384x4097", "--size"},
      {"--render 1 --size=1x99999999999", "--size"}, {"--render 1 --size 3000000000x1", "--size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the option's name and a colon.
    EXPECT_EQ(parsed.error.rfind(std::string(c.option) + ": ", 0), 0u) << parsed.error;
    EXPECT_NE(parsed.error.find("2^26 (67108864) pixels"), std::string::npos) << parsed.error;
  }
  // Up to the limit itself sizes are taken.
  const CommandLine atLimit = Parse("--window 8192x8192");
  // 8192x8192 is exactly 2^26 pixels, so the limit itself is still accepted.
  EXPECT_EQ(atLimit.action, Action::Display);
  EXPECT_EQ(atLimit.desktopWidth, 8192);
  EXPECT_EQ(atLimit.desktopHeight, 8192);
  // Again exactly 2^26 pixels, this time with a side of 16384, one less than the width refused
  // above.
  const CommandLine tall = Parse("--render 1 --size 4096x16384");
  EXPECT_EQ(tall.action, Action::Render);
  EXPECT_EQ(tall.render.height, 16384);
}

// A window option or a render already settles what to do, so a mode word beside it is left over
// and must not be silently dropped. The same holds for "--root" beside a render.
TEST(CommandLine, WordsLeftBesideAWindowOptionOrARenderAreUnrecognised) {
  for (const char* line : {"--root /s", "--window-id 5 /p 6", "--render 5 /s", "--render 5 --root"}) {
    SCOPED_TRACE(line);
    // Only the failure is checked here; the wording for unknown words is covered by the test of
    // the unknown modes.
    EXPECT_EQ(Parse(line).action, Action::Fail);
  }
}

}  // namespace
}  // namespace lv
