/*
 * Takes the X descriptor behind an SDL window and alternates between SDL's queue and a poll on it
 * until an event turns up.
 */
#include "platform/saver/sdl_event_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace lv {

int XConnectionOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

bool WaitForEvent(SDL_Event& event, int connection) {
  constexpr int kLongestWaitMs = 100;
  for (;;) {
    if (connection < 0) {
      if (SDL_WaitEventTimeout(&event, kLongestWaitMs)) return true;
      continue;
    }
    // Pumping reads everything the connection holds, so what arrives next
    // makes it readable.
    if (SDL_PollEvent(&event)) return true;
    pollfd p{connection, POLLIN, 0};
    // A timeout, a signal or new data goes round to SDL_PollEvent again; only a descriptor that is
    // not open gives up.
    if (poll(&p, 1, kLongestWaitMs) > 0 && (p.revents & POLLNVAL) != 0) return false;
  }
}

}  // namespace lv
