/*
 * Reaches the X window behind an SDL window to set or report on it, giving false or 0 where SDL
 * does not run on X11, and pins a window's size.
 */
#include "platform/saver/transient_for.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace lv {

namespace {

int g_transientError = 0;  // only set while the hint is being applied
int NoteXError(Display*, XErrorEvent* e) {
  g_transientError = e->error_code;
  return 0;
}

}  // namespace

bool MakeTransientFor(SDL_Window* window, unsigned long owner) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (owner == 0 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  // Errors of earlier requests go to the handler in place before, so the code noted below belongs
  // to the hint.
  XSync(display, False);
  g_transientError = 0;
  auto previous = XSetErrorHandler(NoteXError);
  XSetTransientForHint(display, info.info.x11.window, static_cast<::Window>(owner));
  // X errors arrive late: without this round trip, one for a vanished owner would reach the
  // previous handler, and Xlib's default one ends the process.
  XSync(display, False);
  XSetErrorHandler(previous);
  return g_transientError == 0;
}

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

bool SdlOnWayland() {
  // Null until SDL's video is initialised, which counts as not Wayland.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

void KeepWindowSize(SDL_Window* window) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_SetWindowMinimumSize(window, width, height);
  SDL_SetWindowMaximumSize(window, width, height);
}

}  // namespace lv
