// What a display run in a real window is asked to do: which window, and how
// the host around the client behaves. Also the window-id syntax that every
// way of naming a window shares.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device_choice.h"
#include "platform/saver/window_system.h"

namespace lv {

enum class DisplayTarget {
  FullScreen,  // /s
  Preview,     // /p ID: inside the given window
  WindowId,    // --window-id ID
  Root,        // --root: $XSCREENSAVER_WINDOW, a virtual root, or the root window
  Desktop,     // --window [WxH]: an ordinary window
  Background,  // --background: under every window (Wayland: each output's background layer; X11: the root window)
};

// Whether a target draws into an X window that the command line names, so
// that only the X11 back end can run it.
inline bool NamesXWindow(DisplayTarget target) {
  return target == DisplayTarget::Preview || target == DisplayTarget::WindowId || target == DisplayTarget::Root;
}

struct DisplayRequest {
  DisplayTarget target = DisplayTarget::FullScreen;
  uint64_t windowId = 0;  // Preview and WindowId: the window to draw into
  int32_t desktopWidth = 1280;
  int32_t desktopHeight = 720;
  bool stats = false;   // frame-time summary on standard error at the end
  int32_t threads = 0;  // threads of the software device; 0: automatic
  gfx::DeviceKind device = gfx::DeviceKind::Auto;
  int32_t scale = 0;    // message boxes enlarged 1..4 times; 0: from Xft.dpi
  WindowSystem windowSystem = WindowSystem::Auto;  // --backend; Auto: from the environment
};

// Parses a window id in decimal or 0x hex; false on junk, an empty text or
// a value beyond 32 bits.
bool ParseWindowId(const std::string& text, uint64_t& id);

}  // namespace lv
