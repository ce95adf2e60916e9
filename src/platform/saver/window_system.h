// Which window system a run talks to: X11 (Xlib and SDL's x11 driver) or a
// Wayland compositor (our own client for the display's surfaces, SDL's
// wayland driver for ordinary windows). Chosen once at start from the
// command line and the environment.
#pragma once

#include <string>
#include <string_view>

namespace lv {

enum class WindowSystem { Auto, X11, Wayland };

// "x11" or "wayland"; false for anything else (auto is not a choice to ask for).
bool ParseWindowSystem(std::string_view text, WindowSystem& system);

// "x11" or "wayland" (Auto: "auto").
const char* WindowSystemName(WindowSystem system);

// The window system a run uses. An asked one stands. Otherwise Wayland when
// $WAYLAND_DISPLAY is set and the run names no X window (namesXWindow: --root,
// --window-id, /p ID), else X11, whether or not $DISPLAY is set (its absence
// is reported where the display is opened).
WindowSystem ResolveWindowSystem(WindowSystem asked, bool namesXWindow);

// SDL's video driver for the system: "x11" or "wayland".
const char* SdlVideoDriver(WindowSystem system);

// The compositor a Wayland client connects to, as the messages about a
// failed connection name it: the Wayland compositor "wayland-1", and what is
// not set when the name is libwayland's default or its directory is missing.
std::string DescribeWaylandCompositor();

}  // namespace lv
