// The program's command line: its own long options, the xscreensaver and
// xsecurelock window options, then the screen-saver modes (/s, /p ID, /c,
// /a) on whatever words remain. Parsing needs no display.
#pragma once

#include <cstdint>
#include <string>

#include "platform/saver/display_request.h"
#include "render/headless_run.h"
#include "settings/setting_overrides.h"

namespace lv {

enum class Action {
  Help,      // usage on standard output, exit 0
  Version,   // version on standard output, exit 0
  Render,    // headless run
  Display,   // a display into a window (see DisplayTarget)
  Settings,  // the settings dialog
  Fail,      // exit with exitCode; error (if not empty) and usage (if asked for) go to standard error
};

struct CommandLine {
  Action action = Action::Settings;
  DisplayTarget target = DisplayTarget::FullScreen;
  // Preview and WindowId: the window to draw into (0 when none was given).
  // Settings: the owner window, 0 for none.
  uint64_t windowId = 0;
  int32_t desktopWidth = 1280;
  int32_t desktopHeight = 720;
  bool fps = false;            // display modes: the frame-rate line (ignored by --render)
  bool stats = false;          // frame-time summary at the end (also in render)
  SettingOverrides overrides;  // display modes and Render (also in render.overrides)
  int32_t threads = 0;         // threads of the software device; 0: automatic
  gfx::DeviceKind device = gfx::DeviceKind::Auto;
  std::string settingsDir;     // empty: the default directory
  int32_t scale = 0;           // --scale N (1..4) for the dialog and message boxes; 0: from Xft.dpi
  WindowSystem windowSystem = WindowSystem::Auto;  // --backend x11|wayland
  HeadlessOptions render;      // Render: everything but settingsDir
  int exitCode = 0;            // Fail
  std::string error;           // Fail: the one-line message, empty for a silent exit
  bool usage = true;           // Fail: the usage text follows the message
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The platform's part of a Display action.
DisplayRequest MakeDisplayRequest(const CommandLine& command);

// Usage text, ending in a newline.
std::string UsageText();

}  // namespace lv
