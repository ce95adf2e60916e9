// Window-manager hints for the program's own SDL windows.
#pragma once

struct SDL_Window;

namespace lv {

// Marks window as transient for the X window owner. An owner that does not
// exist (any more) only costs the hint: returns false then, as it does when
// window is no X window (SDL runs on Wayland).
bool MakeTransientFor(SDL_Window* window, unsigned long owner);

// The X window behind an SDL window, 0 when it has none.
unsigned long XWindowOf(SDL_Window* window);

// Whether SDL's video runs on its wayland driver (which SDL_VIDEODRIVER may
// have chosen), whose windows are no X windows.
bool SdlOnWayland();

// Tells a Wayland compositor that window keeps its present size. SDL 2.26's
// wayland driver passes on no size limits for a window that is not
// resizable, so a tiling compositor (sway) stretches it over the output like
// any other; with its least and largest size the same, it floats at that
// size. Call it once window is shown (before, the compositor has no window
// to tell) and before its first picture, which is when it is placed.
void KeepWindowSize(SDL_Window* window);

}  // namespace lv
