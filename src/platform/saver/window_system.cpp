#include "platform/saver/window_system.h"

#include <cstdlib>

namespace lv {

bool ParseWindowSystem(std::string_view text, WindowSystem& system) {
  if (text == "x11") {
    system = WindowSystem::X11;
  } else if (text == "wayland") {
    system = WindowSystem::Wayland;
  } else {
    return false;
  }
  return true;
}

const char* WindowSystemName(WindowSystem system) {
  switch (system) {
    case WindowSystem::X11: return "x11";
    case WindowSystem::Wayland: return "wayland";
    case WindowSystem::Auto: break;
  }
  return "auto";
}

WindowSystem ResolveWindowSystem(WindowSystem asked, bool namesXWindow) {
  if (asked != WindowSystem::Auto) return asked;
  if (namesXWindow) return WindowSystem::X11;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0' ? WindowSystem::Wayland : WindowSystem::X11;
}

const char* SdlVideoDriver(WindowSystem system) { return system == WindowSystem::Wayland ? "wayland" : "x11"; }

}  // namespace lv
