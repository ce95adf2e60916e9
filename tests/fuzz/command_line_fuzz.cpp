// Fuzzes the command line: the input, cut at its zero bytes, is the words
// after the program name. Parsing the same words twice gives the same
// result; a failure always says why and exits with 1..255, anything else
// exits with nothing to say; what a parse accepts lies in the options'
// ranges, and a Wayland display never names an X window. Every option that
// the parser knows by its two-dash name is in the usage text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line.h"
#include "platform/device/software_driver.h"
#include "platform/video/video_file.h"

namespace {

constexpr size_t kMaxWords = 64;

// A broken property names itself before the crash that libFuzzer reports.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "command line fuzz: %s\n", what);
  std::abort();
}

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// "-name" stands in the text as a whole word: "-h" in "-h, --help" but not
// in "--help".
bool Mentions(const std::string& text, std::string_view name) {
  const std::string word = "-" + std::string(name);
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end == text.size() || !NameChar(text[end])) return true;
  }
  return false;
}

lv::CommandLine Parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"lumivanta"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return lv::ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

bool SameOverrides(const lv::SettingOverrides& a, const lv::SettingOverrides& b) {
  return a.given == b.given && a.value == b.value;
}

bool Same(const lv::CommandLine& a, const lv::CommandLine& b) {
  return a.action == b.action && a.target == b.target && a.windowId == b.windowId && a.error == b.error &&
         a.exitCode == b.exitCode && a.usage == b.usage && a.settingsDir == b.settingsDir &&
         a.desktopWidth == b.desktopWidth && a.desktopHeight == b.desktopHeight && a.threads == b.threads &&
         a.scale == b.scale && a.render.frames == b.render.frames && a.render.width == b.render.width &&
         a.render.height == b.render.height && a.render.seed == b.render.seed && a.fps == b.fps &&
         a.stats == b.stats && a.device == b.device && a.windowSystem == b.windowSystem &&
         SameOverrides(a.overrides, b.overrides);
}

bool Fits(int32_t width, int32_t height) { return width > 0 && height > 0 && lv::gfx::FitsSurfaceLimit(width, height); }

void Check(const lv::CommandLine& c) {
  if (c.action == lv::Action::Fail) {
    Require(!c.error.empty(), "a failure without a message");
    Require(c.exitCode >= 1 && c.exitCode <= 255, "a failure's exit code");
    return;
  }
  Require(c.exitCode == 0 && c.error.empty(), "a message or an exit code without a failure");
  Require(c.threads >= 0 && c.threads <= 64, "the thread count");
  Require(c.scale >= 0 && c.scale <= 4, "the scale");
  Require(Fits(c.desktopWidth, c.desktopHeight), "the window size");
  for (size_t i = 0; i < lv::kSettingRanges.size(); ++i) {
    const int32_t v = c.overrides.value[i];
    Require(!c.overrides.given[i] || (v >= lv::kSettingRanges[i].low && v <= lv::kSettingRanges[i].high),
            "a setting out of its range");
  }
  if (c.action == lv::Action::Render) {
    Require(Fits(c.render.width, c.render.height), "the render size");
    // -1: the encoder's own.
    Require(c.render.videoQuality >= -1 && c.render.videoQuality <= lv::kWorstVideoQuality, "the video quality");
    Require(c.render.threads == c.threads, "the render's threads");
    Require(SameOverrides(c.render.overrides, c.overrides), "the render's settings");
  }
  if (c.action == lv::Action::Display) {
    Require(c.windowSystem != lv::WindowSystem::Wayland || !lv::NamesXWindow(c.target), "an X window on Wayland");
    const lv::DisplayRequest r = lv::MakeDisplayRequest(c);
    Require(r.target == c.target && r.windowId == c.windowId && r.threads == c.threads && r.scale == c.scale &&
                r.windowSystem == c.windowSystem && r.desktopWidth == c.desktopWidth &&
                r.desktopHeight == c.desktopHeight && r.device == c.device && r.stats == c.stats,
            "the display request");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size && words.size() <= kMaxWords; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  if (size == 0) words.clear();

  const lv::CommandLine first = Parse(words);
  Check(first);
  Require(Same(first, Parse(words)), "two parses of the same words differ");

  static const std::string usage = lv::UsageText();
  Require(!usage.empty() && usage.back() == '\n', "the usage text's last line feed");
  for (const std::string& w : words) {
    if (w.size() < 3 || w.compare(0, 2, "--") != 0) continue;
    const std::string_view name = std::string_view(w).substr(2, w.find('=') - 2);
    const lv::CommandLine alone = Parse({"--" + std::string(name)});
    const bool known = alone.error != "Unrecognised option: --" + std::string(name);
    Require(!known || Mentions(usage, name), "an option missing from the usage text");
  }
  return 0;
}
