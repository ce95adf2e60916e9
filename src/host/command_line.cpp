/*
 * Turns argv into a CommandLine naming the action to run and its values. One pass over the words
 * looks each up in kOptions: a known option sets a field, a flag or an error, and other words
 * collect in one string. Once the pass ends, help and version are answered first, then the first
 * error, then combinations that do not fit together. A headless or window option then decides the
 * action; without one, ParseMode reads the collected words by their first letter and the option
 * values are copied into its result. MakeDisplayRequest later picks out what a display run needs.
 */
#include "host/command_line.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/device/software_driver.h"
#include "platform/video/video_file.h"

namespace lv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Unsigned decimal, whole text, at most max.
bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& value) {
  // Without this test an empty text would pass the loop and count as 0, so "--seed=" would be
  // taken as a seed.
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps v at or below max before the next multiplication. The limits
    // passed in this file are at most 32 bits wide, so v * 10 + 9 cannot overflow 64 bits; a max
    // near 2^64 would break that.
    if (v > max) return false;
  }
  // Written on success only, so a caller's earlier value survives a refused text.
  value = v;
  return true;
}

// Takes hexadecimal after 0x or 0X, and decimal otherwise. "0x1F" runs 1, then 1 * 16 + 15 = 31. A
// bare "0x" is too short for the hexadecimal branch and fails in ParseDecimal at the x.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t v = 0;
    for (char c : text.substr(2)) {
      int digit;
      if (IsDigit(c)) digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      v = v * 16 + static_cast<uint64_t>(digit);
      if (v > max) return false;
    }
    value = v;
    return true;
  }
  return ParseDecimal(text, max, value);
}

// OverTheLimit is kept apart from NotASize because such a text is still a size: --window takes it
// as its value and reports it, while a word that is not a size is left for the main loop.
enum class SizeText { Ok, NotASize, OverTheLimit };

// "WxH" in decimal. A size that no drawing surface can have is refused here,
// before anything is allocated for it.
SizeText ParseSize(std::string_view text, int32_t& width, int32_t& height) {
  // Splits at the first x, so "1280x720x2" leaves "720x2" as the height, which the digit test
  // refuses.
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return SizeText::NotASize;
  const std::string_view wText = text.substr(0, x), hText = text.substr(x + 1);
  // Checked before the numbers are read, so that a later failure of ParseDecimal can only mean a
  // number that is too large, not a malformed one.
  const auto digits = [](std::string_view t) { return !t.empty() && t.find_first_not_of("0123456789") == t.npos; };
  if (!digits(wText) || !digits(hText)) return SizeText::NotASize;
  uint64_t w = 0, h = 0;
  // The largest int32_t, which makes the casts at the end lossless.
  constexpr uint64_t kLargest = 0x7FFFFFFF;
  const bool fit = ParseDecimal(wText, kLargest, w) && ParseDecimal(hText, kLargest, h);
  // Tested only when both sides were read: after a failed read w or h is still 0 from its
  // initialisation, and "99999999999x10" would be called no size instead of one over the limit.
  if (fit && (w == 0 || h == 0)) return SizeText::NotASize;
  if (!fit || !gfx::FitsSurfaceLimit(static_cast<int64_t>(w), static_cast<int64_t>(h))) return SizeText::OverTheLimit;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return SizeText::Ok;
}

std::string OverTheLimitText(std::string_view size) {
  // The power 2^26 is typed into the text while the count beside it comes from kMaxSurfacePixels,
  // so the two must be changed together.
  return std::string(size) + " is over the drawing surface limit of " + std::to_string(gfx::kMaxSurfaceSide) +
         " pixels a side and 2^26 (" + std::to_string(gfx::kMaxSurfacePixels) + ") pixels in all";
}

constexpr uint64_t kMaxThreads = 64;
// Repeats kMaxThreads in words, as does the text of --threads in UsageText; a new limit has to be
// put in all three places.
constexpr const char* kThreadsRange = "not a thread count from 1 to 64";

// Several names may share one value, as "h" and "help" do; the switch in ParseCommandLine acts on
// the value, not on the name.
enum class Option {
  Help, Version, Render, SettingsDir, Size, Seed, Png, State, Trace, WindowId, Root, Window, Fps, Scale,
  Video, VideoQuality, Quiet, Stats, Threads, Device, Background, Backend,
  Setting,     // a number for kSettingRanges[setting]
  SwitchOn,    // kSettingRanges[setting] set to 1
  SwitchOff,   // kSettingRanges[setting] set to 0
};

struct OptionName {
  const char* name;
  Option option;
  bool takesValue;
  int setting = -1;  // Setting, SwitchOn, SwitchOff: the index into kSettingRanges
};

// Names are compared whole, without abbreviations. That is why "-s", "-p" and "-c" match nothing
// here and reach ParseMode; a new option named by one of the mode letters would take that word
// away from it. The numbers at the end must follow the order of kSettingRanges, since they index
// both that table and the overrides.
constexpr OptionName kOptions[] = {
    {"help", Option::Help, false},         {"version", Option::Version, false},
    {"h", Option::Help, false},            {"v", Option::Version, false},
    {"render", Option::Render, true},      {"settings-dir", Option::SettingsDir, true},
    {"size", Option::Size, true},          {"seed", Option::Seed, true},
    {"png", Option::Png, true},            {"state", Option::State, true},
    {"trace", Option::Trace, true},        {"window-id", Option::WindowId, true},
    {"root", Option::Root, false},         {"window", Option::Window, false},
    {"fps", Option::Fps, false},           {"scale", Option::Scale, true},
    {"video", Option::Video, true},        {"video-quality", Option::VideoQuality, true},
    {"quiet", Option::Quiet, false},       {"stats", Option::Stats, false},
    {"threads", Option::Threads, true},      {"device", Option::Device, true},
    {"background", Option::Background, false}, {"backend", Option::Backend, true},
    // One option per setting, for this run only.
    {"quality", Option::Setting, true, 0},       {"light-power", Option::Setting, true, 1},
    {"light-range", Option::Setting, true, 2},   {"start-time", Option::Setting, true, 3},
    {"frame-rate", Option::Setting, true, 4},    {"after-image", Option::Setting, true, 5},
    {"water", Option::SwitchOn, false, 6},       {"no-water", Option::SwitchOff, false, 6},
    {"reflect", Option::SwitchOn, false, 7},     {"no-reflect", Option::SwitchOff, false, 7},
    {"flash", Option::SwitchOn, false, 8},       {"no-flash", Option::SwitchOff, false, 8},
};

// A whole decimal number, optionally signed, within int32.
bool ParseSigned(std::string_view text, int32_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  // The sign is already cut off, so a lone "-" fails here as empty text, and "+-5" fails at its
  // second sign. The limit is the same for both signs, which keeps the negation below from
  // overflowing; -2147483648 is therefore refused.
  if (!ParseDecimal(text, 0x7FFFFFFFu, magnitude)) return false;
  value = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
  return true;
}

// A null option means that no name matched. An absent inlineValue differs from an empty one:
// "--png" takes the next word as its value, while "--png=" has an empty value, which is then
// refused. The view points into the argument's own text.
struct Matched {
  const OptionName* option = nullptr;
  std::optional<std::string_view> inlineValue;  // from --name=value
};

// "-name" or "--name", optionally "=value".
Matched MatchOption(std::string_view arg) {
  Matched m;
  // Leaves "/s", "s" and a lone "-" unmatched, and guarantees that arg[1] exists for the next
  // line.
  if (arg.size() < 2 || arg[0] != '-') return m;
  std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
  std::optional<std::string_view> value;
  // Cuts at the first equals sign, so a value may contain more of them: "--png=a=b" gives the name
  // "png" and the value "a=b".
  if (const size_t eq = name.find('='); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  for (const OptionName& o : kOptions) {
    if (name == o.name) {
      m.option = &o;
      m.inlineValue = value;
      return m;
    }
  }
  return m;
}

// Starts from a fresh CommandLine, so nothing parsed before the error reaches the caller.
CommandLine Failure(std::string message) {
  CommandLine c;
  c.action = Action::Fail;
  c.exitCode = 255;
  c.error = std::move(message);
  return c;
}

// The screen-saver modes on the words left after the options.
CommandLine ParseMode(const std::string& rest) {
  CommandLine c;
  size_t i = 0;
  while (i < rest.size() && (IsBlank(rest[i]) || rest[i] == '-' || rest[i] == '/')) ++i;
  // Reached with no words at all, and also when they hold only blanks, dashes and slashes.
  if (i == rest.size()) {
    c.action = Action::Settings;
    return c;
  }
  // A decimal window id as the window system reads it: leading digits; none,
  // or too many for a window id, is no window at all.
  auto leadingId = [&rest](size_t j) {
    // Reads the digits from j up to the first other character: "123abc" gives 123, and 4294967296,
    // one more than 32 bits hold, gives 0.
    uint64_t id = 0;
    size_t end = j;
    while (end < rest.size() && IsDigit(rest[end])) ++end;
    if (!ParseDecimal(std::string_view(rest).substr(j, end - j), 0xFFFFFFFFu, id)) id = 0;
    return id;
  };
  // Only this first letter counts for the choice, so "/s", "-S" and "screen" all select the
  // full-screen display.
  switch (rest[i]) {
    case 'S':
    case 's':
      c.action = Action::Display;
      c.target = DisplayTarget::FullScreen;
      return c;
    case 'P':
    case 'p':
    case 'L':
    case 'l': {
      // Blanks may stand before the id, so "/p123" and "/p 123" both give 123.
      size_t j = i + 1;
      while (j < rest.size() && IsBlank(rest[j])) ++j;
      c.action = Action::Display;
      c.target = DisplayTarget::Preview;
      c.windowId = leadingId(j);
      return c;
    }
    case 'C':
    case 'c': {
      size_t j = i + 1;
      // One colon is skipped but no blanks: "/c:123" gives the owner 123, while "/c 123" stops at
      // the blank and gives 0.
      if (j < rest.size() && rest[j] == ':') ++j;
      c.action = Action::Settings;
      c.windowId = leadingId(j);
      return c;
    }
    case 'A':
    case 'a':
      // Password change: the window system has none for screen savers here.
      c.action = Action::Fail;
      c.exitCode = 255;
      c.error = "/a: changing the screen saver's password is not available here";
      c.usage = false;
      return c;
    default:
      return Failure("Unrecognised option: " + rest);
  }
}

}  // namespace

// Keeps only the first error and goes on reading, so that a --help or --version further along is
// still seen and answered. Options may come in any order, which is why rules that involve more
// than one of them wait until the loop is done.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine out;
  bool help = false, version = false, render = false, root = false, desktop = false, haveWindowId = false;
  bool background = false;
  // Remembered instead of refused on the spot, because --render may still follow. The name kept is
  // that of the last such option, for the message.
  bool renderOnlyOption = false;
  std::string renderOnlyName;
  std::string rest;
  std::string error;
  std::string firstSettingName;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    const Matched m = MatchOption(arg);
    // Without this stop a mistyped long option would act as a mode, since ParseMode skips dashes:
    // "--sise" would start the full-screen display by its s.
    if (!m.option && arg.substr(0, 2) == "--") {
      // Only words with one dash or a slash are read as modes by their first letter.
      if (error.empty()) error = "Unrecognised option: " + std::string(arg);
      continue;
    }
    if (!m.option) {
      // Joining with a blank puts "/p" and "123", given as separate words, back into the "/p 123"
      // that ParseMode can read.
      if (!rest.empty()) rest += ' ';
      rest += arg;
      continue;
    }
    const std::string name = std::string("--") + m.option->name;
    std::string_view value;
    if (m.option->takesValue) {
      if (m.inlineValue) {
        value = *m.inlineValue;
      } else if (i + 1 < argc && argv[i + 1]) {
        // Takes the next word whatever it looks like. This lets "--after-image -5" reach the range
        // check as -5, but also makes "--png --quiet" use "--quiet" as the directory.
        value = argv[++i];
      } else {
        if (error.empty()) error = name + " needs a value";
        continue;
      }
    } else if (m.inlineValue && m.option->option != Option::Window) {
      // --window is exempt: the table says it takes no value, yet it accepts an optional size and
      // looks for it in its own case.
      if (error.empty()) error = name + " takes no value";
      continue;
    }
    // Captures by reference, so the message quotes value as it stands at the call; --window fills
    // it in only after this point.
    auto bad = [&](const char* what) {
      if (error.empty()) error = name + ": " + what + " \"" + std::string(value) + "\"";
    };
    auto takeSize = [&](int32_t& width, int32_t& height) {
      const SizeText parsed = ParseSize(value, width, height);
      if (parsed == SizeText::NotASize) bad("not a size WxH");
      if (parsed == SizeText::OverTheLimit && error.empty()) error = name + ": " + OverTheLimitText(value);
    };
    uint64_t number = 0;
    switch (m.option->option) {
      case Option::Help:
        help = true;
        break;
      case Option::Version:
        version = true;
        break;
      case Option::Render:
        render = true;
        if (ParseDecimal(value, 0xFFFFFFFFu, number)) out.render.frames = static_cast<uint32_t>(number);
        else bad("not a frame count");
        break;
      case Option::SettingsDir:
        if (value.empty()) bad("not a directory");
        out.settingsDir = value;
        break;
      case Option::Size:
        takeSize(out.render.width, out.render.height);
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::Seed:
        if (ParseNumber(value, 0xFFFFFFFFu, number)) out.render.seed = static_cast<uint32_t>(number);
        else bad("not a number");
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::Png:
        if (value.empty()) bad("not a directory");
        out.render.pngDir = value;
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::State:
        if (value.empty()) bad("not a file name");
        out.render.stateFile = value;
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::Trace:
        if (value.empty()) bad("not a file name");
        out.render.traceFile = value;
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::WindowId:
        if (ParseWindowId(std::string(value), number)) {
          out.windowId = number;
          haveWindowId = true;
        } else {
          bad("not a window id");
        }
        break;
      case Option::Root:
        root = true;
        break;
      case Option::Window:
        desktop = true;
        // An inline value must be a size, so "--window=abc" is an error, whereas in "--window abc"
        // the second word is not taken and is read as a word of its own.
        if (m.inlineValue) {
          value = *m.inlineValue;
        } else if (i + 1 < argc && argv[i + 1] && ParseSize(argv[i + 1], out.desktopWidth, out.desktopHeight) !=
                                                      SizeText::NotASize) {
          // Consumes the word even when the size is over the limit, so that takeSize can report
          // it.
          value = argv[++i];
        } else {
          break;
        }
        // Parses the size a second time, since the look ahead above drops its result and only
        // takeSize records an error.
        takeSize(out.desktopWidth, out.desktopHeight);
        break;
      case Option::Fps:
        out.fps = true;
        break;
      case Option::Video:
        if (value.empty()) bad("not a file name");
        out.render.videoFile = value;
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::VideoQuality:
        if (ParseDecimal(value, kWorstVideoQuality, number)) out.render.videoQuality = static_cast<int>(number);
        else bad(("not a quality 0.." + std::to_string(kWorstVideoQuality)).c_str());
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::Quiet:
        out.render.quiet = true;
        renderOnlyOption = true;
        renderOnlyName = name;
        break;
      case Option::Stats:
        out.stats = true;
        out.render.stats = true;
        break;
      case Option::Setting:
      case Option::SwitchOn:
      case Option::SwitchOff: {
        const SettingRange& range = kSettingRanges[static_cast<size_t>(m.option->setting)];
        // The switches get their value here and skip the range check; for Setting the 0 is a
        // placeholder that ParseSigned replaces.
        int32_t setting = m.option->option == Option::SwitchOn ? 1 : 0;
        if (m.option->option == Option::Setting &&
            (!ParseSigned(value, setting) || setting < range.low || setting > range.high)) {
          if (error.empty()) {
            error = name + " takes a whole number from " + std::to_string(range.low) + " to " +
                    std::to_string(range.high) + ", not \"" + std::string(value) + "\"";
          }
          break;
        }
        // A later option for the same setting replaces an earlier one: "--water --no-water" ends
        // with 0.
        out.overrides.given[static_cast<size_t>(m.option->setting)] = true;
        out.overrides.value[static_cast<size_t>(m.option->setting)] = setting;
        if (firstSettingName.empty()) firstSettingName = name;
        break;
      }
      case Option::Scale:
        // ParseDecimal has only an upper limit, so 0 has to be refused separately; --threads does
        // the same.
        if (ParseDecimal(value, 4, number) && number >= 1) out.scale = static_cast<int32_t>(number);
        else bad("not a scale 1..4");
        break;
      case Option::Threads:
        if (ParseDecimal(value, kMaxThreads, number) && number >= 1) {
          out.threads = static_cast<int32_t>(number);
          out.render.threads = out.threads;
        } else {
          bad(kThreadsRange);
        }
        break;
      case Option::Background:
        background = true;
        break;
      case Option::Backend:
        if (!ParseWindowSystem(value, out.windowSystem)) bad("not a window system (x11 or wayland)");
        break;
      case Option::Device:
        if (gfx::ParseDeviceKind(value, out.device)) {
          out.render.device = out.device;
        } else {
          bad("not a device (auto, gl or software)");
        }
        break;
    }
  }

  // Comes before the error test, so help is shown even beside a faulty option, and it wins over
  // --version.
  if (help) {
    out.action = Action::Help;
    return out;
  }
  if (version) {
    out.action = Action::Version;
    return out;
  }
  if (!error.empty()) return Failure(error);
  if (renderOnlyOption && !render) return Failure(renderOnlyName + " belongs to --render");

  const bool windowOption = haveWindowId || root || desktop || background;
  if (render || windowOption) {
    // A mode word cannot be combined with these options: "--root /s" fails here.
    if (!rest.empty()) return Failure("Unrecognised option: " + rest);
    if (render && windowOption) return Failure("--render draws into no window");
    if (render) {
      out.action = Action::Render;
      out.render.overrides = out.overrides;
      out.render.device = out.device;
      return out;
    }
    out.action = Action::Display;
    // xscreensaver's settings program appends --window-id to a --root
    // command for its preview, so the explicit window wins.
    out.target = haveWindowId ? DisplayTarget::WindowId
                 : root       ? DisplayTarget::Root
                 : background ? DisplayTarget::Background
                              : DisplayTarget::Desktop;
    // Refused here because both choices came from the command line and contradict each other.
    if (out.windowSystem == WindowSystem::Wayland && NamesXWindow(out.target)) {
      return Failure("--backend wayland: --root, --window-id and /p draw into X windows, which need x11");
    }
    return out;
  }

  // Options such as --fps alone choose no mode, so with no other words ParseMode answers with the
  // settings dialog.
  CommandLine mode = ParseMode(rest);
  if (mode.action == Action::Settings && !firstSettingName.empty()) {
    return Failure(firstSettingName + " sets a value for one display run; the settings dialog edits the file");
  }
  // ParseMode builds its own CommandLine, so each option value has to be carried over by hand. A
  // new option that is not copied here would work with --root, which returns out itself, but be
  // lost with /s and /p.
  mode.settingsDir = out.settingsDir;
  mode.fps = out.fps;
  mode.stats = out.stats;
  mode.overrides = out.overrides;
  mode.scale = out.scale;
  mode.threads = out.threads;
  mode.render.threads = out.threads;
  mode.device = out.device;
  mode.render.device = out.device;
  mode.windowSystem = out.windowSystem;
  // The earlier test covers only the window options; a target chosen by a mode word, such as /p,
  // is known only now.
  if (mode.action == Action::Display && mode.windowSystem == WindowSystem::Wayland && NamesXWindow(mode.target)) {
    return Failure("--backend wayland: --root, --window-id and /p draw into X windows, which need x11");
  }
  return mode;
}

std::string UsageText() {
  // The ranges and defaults in this text are typed by hand, so a changed limit, such as the
  // scale's 1..4 or a setting's range, must be changed here too.
  return "usage: lumivanta [OPTIONS] [MODE]\n"
         "Modes:\n"
         "  /s                 full screen over every monitor or output (ended by a key, a\n"
         "                     mouse button or focus loss; on Wayland by a key, a button\n"
         "                     or a touch)\n"
         "  /p ID              preview inside the X window ID (decimal)\n"
         "  /c[:ID]            settings dialog, owned by window ID when given\n"
         "  (none)             settings dialog\n"
         "Window options (xscreensaver, xsecurelock):\n"
         "  --root             draw into $XSCREENSAVER_WINDOW, a virtual root, or the root window\n"
         "  --window-id ID     draw into the existing X window ID (decimal or 0x hex)\n"
         "  --window [WxH]     an ordinary window to try the display (default 1280x720)\n"
         "  --background       a live background under every window (Wayland: every\n"
         "                     output's background layer; X11: the root window);\n"
         "                     only signals end it\n"
         "  --fps              show frames per second and CPU load bottom left\n"
         "Headless:\n"
         "  --render N [--size WxH] [--seed T] [--png DIR] [--state FILE] [--trace FILE]\n"
         "           [--video FILE [--video-quality Q]] [--quiet]\n"
         "                     compose N frames without a window; a progress line on a\n"
         "                     terminal unless --quiet\n"
         "  --video FILE       also encode the frames: .mp4 (H.264), .webm (VP9) or .mkv,\n"
         "                     at the run's frame rate; an odd width or height gets one\n"
         "                     black column or row more\n"
         "  --video-quality Q  constant quality 0 (best) .. 51, default 18\n"
         "Settings for this run (over the settings file, never written to it):\n"
         "  --quality N (0..5)        --light-power N (1..8)    --light-range N (1..8)\n"
         "  --start-time N (5..100)   --frame-rate N (0..2)     --after-image N (0..192)\n"
         "  --water, --no-water       --reflect, --no-reflect   --flash, --no-flash\n"
         "Other:\n"
         "  --settings-dir DIR where Q-LV2.ini lives (default $XDG_CONFIG_HOME/lumivanta\n"
         "                     or ~/.config/lumivanta)\n"
         "  --scale N          enlarge the dialog and message boxes N times (1..4;\n"
         "                     default 2 when Xft.dpi is 192 or more, else 1)\n"
         "  --stats            at the end, frame times (compose, present) on standard error\n"
         "                     (headless runs and display modes)\n"
         "  --threads N        threads that draw the frames, 1 to 64 (default: the CPUs this\n"
         "                     process may use, at most 8); 1 draws on the main thread alone;\n"
         "                     a display uses only as many as a frame needs\n"
         "  --backend B        the window system: x11 or wayland (default: wayland when\n"
         "                     WAYLAND_DISPLAY is set and the mode names no X window)\n"
         "  --device D         what draws: auto (default: GL on a GPU, else software), gl\n"
         "                     (OpenGL through EGL, also on a CPU renderer) or software\n"
         "  -h, --help         this text;  -v, --version  the version\n"
         "Every option is accepted with one or two dashes.\n";
}

// Carries over just what is listed here; settingsDir, fps and the setting overrides stay in the
// CommandLine, where a caller has to fetch them.
DisplayRequest MakeDisplayRequest(const CommandLine& command) {
  DisplayRequest request;
  request.target = command.target;
  request.windowId = command.windowId;
  request.desktopWidth = command.desktopWidth;
  request.desktopHeight = command.desktopHeight;
  request.stats = command.stats;
  request.threads = command.threads;
  request.device = command.device;
  request.scale = command.scale;
  request.windowSystem = command.windowSystem;
  return request;
}

}  // namespace lv
