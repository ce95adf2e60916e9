// A message box as a window of the program's own: the caption as its title,
// the text, one OK button, drawn with the canvas and FreeType text, so it
// needs neither zenity nor the X server's core fonts. Enter, Escape, a click
// on OK and the window's close button answer it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/saver/window_system.h"

namespace lv {

struct MessageBoxPlacement {
  WindowSystem system = WindowSystem::X11;  // SDL's driver for it; Auto counts as X11
  unsigned long owner = 0;  // X window it is transient for, 0 for none
  int32_t scale = 1;        // whole-number enlargement of the 1x picture
};

// Shows the box and returns once it is answered. Returns false, with the
// reason in *why, when it cannot be shown (no display, no font, no window).
bool ShowMessageBoxWindow(std::string_view text, std::string_view caption, const MessageBoxPlacement& placement,
                          std::string* why);

}  // namespace lv
