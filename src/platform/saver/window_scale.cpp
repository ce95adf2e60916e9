/*
 * Finds the factor for enlarging window pictures, from a request or from the X display's
 * resources. ResolveWindowScale lets a request in range stand; otherwise, on X11, it passes the
 * display's resource text to ScaleFromResources, which hands the dpi to ScaleForDpi. Failures on
 * the way give 1.
 */
#include "platform/saver/window_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace lv {

int32_t ScaleForDpi(double dpi) { return std::isfinite(dpi) && dpi >= 192.0 ? 2 : 1; }

int32_t ScaleFromResources(const char* text) {
  if (text == nullptr || *text == '\0') return 1;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(text);
  if (database == nullptr) return 1;
  char* type = nullptr;
  XrmValue value{};
  int32_t scale = 1;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    // The value as given, at most a short number's worth of it.
    const std::string number(value.addr, value.size > 0 && value.size < 64 ? value.size : 0);
    char* end = nullptr;
    const double dpi = std::strtod(number.c_str(), &end);
    // Text that starts with no number, or was too long and so left empty, does not move end and
    // keeps 1.
    if (end != number.c_str()) scale = ScaleForDpi(dpi);
  }
  XrmDestroyDatabase(database);
  return scale;
}

int32_t ResolveWindowScale(int32_t requested, WindowSystem system) {
  if (requested >= 1 && requested <= kLargestWindowScale) return requested;
  if (system == WindowSystem::Wayland) return 1;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return 1;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  // The resource text belongs to the display, so it is read before closing.
  const int32_t scale = ScaleFromResources(XResourceManagerString(display));
  XCloseDisplay(display);
  return scale;
}

}  // namespace lv
