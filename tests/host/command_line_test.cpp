// The command line: own options, the screen-saver managers' window options,
// and the modes on whatever remains.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lv {
namespace {

CommandLine Parse(const std::string& line) {
  std::vector<std::string> words{"lumivanta"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

CommandLine ParseArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "lumivanta");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Modes) {
  const struct {
    const char* line;
    Action action;
    DisplayTarget target;
    uint64_t windowId;
  } cases[] = {
      {"/s", Action::Display, DisplayTarget::FullScreen, 0},
      {"-S", Action::Display, DisplayTarget::FullScreen, 0},
      {"  --/s", Action::Display, DisplayTarget::FullScreen, 0},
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
    if (c.action == Action::Display) {
      EXPECT_EQ(parsed.target, c.target);
    }
    EXPECT_EQ(parsed.windowId, c.windowId);
  }
}

TEST(CommandLine, PasswordChangeAndUnknownModesEndWithMinusOne) {
  const struct {
    const char* line;
    bool message;
  } cases[] = {{"/a 123", false}, {"-A", false}, {"/x", true}, {"hello", true}, {"--bogus", true}, {"/1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    if (c.message) {
      EXPECT_NE(parsed.error.find("Unrecognised option"), std::string::npos) << parsed.error;
      EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    } else {
      EXPECT_TRUE(parsed.error.empty());
    }
  }
}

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
  EXPECT_EQ(Parse("-help /s").action, Action::Help);
  EXPECT_EQ(Parse("--version").action, Action::Version);

  const CommandLine dialog = Parse("--settings-dir /tmp/lv /c");
  EXPECT_EQ(dialog.action, Action::Settings);
  EXPECT_EQ(dialog.settingsDir, "/tmp/lv");
  const CommandLine full = Parse("/s -settings-dir=/x");
  EXPECT_EQ(full.action, Action::Display);
  EXPECT_EQ(full.settingsDir, "/x");
  // A directory with blanks is one argument.
  EXPECT_EQ(ParseArgs({"--settings-dir", "/my dir", "--root"}).settingsDir, "/my dir");
}

TEST(CommandLine, HeadlessRender) {
  const CommandLine r =
      Parse("--render 900 --size 320x200 --seed 0x10 --settings-dir /s --png /p --state st.txt --trace tr.txt");
  ASSERT_EQ(r.action, Action::Render);
  EXPECT_EQ(r.render.frames, 900u);
  EXPECT_EQ(r.render.width, 320);
  EXPECT_EQ(r.render.height, 200);
  EXPECT_EQ(r.render.seed, 16u);
  EXPECT_EQ(r.settingsDir, "/s");
  EXPECT_EQ(r.render.pngDir, "/p");
  EXPECT_EQ(r.render.stateFile, "st.txt");
  EXPECT_EQ(r.render.traceFile, "tr.txt");

  const CommandLine d = Parse("-render 3");
  ASSERT_EQ(d.action, Action::Render);
  EXPECT_EQ(d.render.width, 800);
  EXPECT_EQ(d.render.height, 600);
  EXPECT_EQ(d.render.seed, 0u);
  EXPECT_TRUE(d.render.pngDir.empty());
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
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.threads, c.threads);
    EXPECT_EQ(parsed.render.threads, c.threads);
  }
  EXPECT_NE(Parse("--threads 99 /s").error.find("1 to 64"), std::string::npos);
}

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
      {"--root=1", "--root"},               {"--threads 0 /s", "--threads"},
      {"--threads 65 /s", "--threads"},     {"--render 5 --threads=x", "--threads"},
      {"-threads=-2 --root", "--threads"},  {"--render 5 --threads", "--threads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.exitCode, 255);
    EXPECT_NE(parsed.error.find(c.option), std::string::npos) << parsed.error;
  }
}

TEST(CommandLine, WordsLeftBesideAWindowOptionOrARenderAreUnrecognised) {
  for (const char* line : {"--root /s", "--window-id 5 /p 6", "--render 5 /s", "--render 5 --root"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Parse(line).action, Action::Fail);
  }
}

}  // namespace
}  // namespace lv
