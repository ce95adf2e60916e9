/*
 * Settles which window system a run uses and gives the names that go with it. ParseWindowSystem
 * reads an explicit choice, ResolveWindowSystem turns Auto into X11 or Wayland from the
 * environment, and the remaining functions word the result for SDL and for messages.
 */
#include "platform/saver/window_system.h"

#include <cstdlib>

namespace lv {

// The match is exact, case included, and on false the caller's value is left untouched.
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
  // A variable set to nothing counts as unset.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0' ? WindowSystem::Wayland : WindowSystem::X11;
}

const char* SdlVideoDriver(WindowSystem system) { return system == WindowSystem::Wayland ? "wayland" : "x11"; }

std::string DescribeWaylandCompositor() {
  // libwayland's choice: $WAYLAND_DISPLAY, else "wayland-0", in
  // $XDG_RUNTIME_DIR unless it is a path.
  const char* given = std::getenv("WAYLAND_DISPLAY");
  const bool named = given != nullptr && *given != '\0';
  const std::string name = named ? given : "wayland-0";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An absolute path needs no runtime directory. The name is never empty here, so front() is
  // valid.
  const bool placed = name.front() == '/' || (runtime != nullptr && *runtime != '\0');
  std::string text = "the Wayland compositor \"" + name + "\"";
  if (!named && !placed) return text + " (WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set)";
  if (!named) return text + " (WAYLAND_DISPLAY is not set)";
  if (!placed) return text + " (XDG_RUNTIME_DIR is not set)";
  return text;
}

}  // namespace lv
