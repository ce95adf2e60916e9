// Window-manager hints for the program's own SDL windows.
#pragma once

struct SDL_Window;

namespace lv {

// Marks window as transient for the X window owner. An owner that does not
// exist (any more) only costs the hint: returns false then.
bool MakeTransientFor(SDL_Window* window, unsigned long owner);

// The X window behind an SDL window, 0 when it has none.
unsigned long XWindowOf(SDL_Window* window);

}  // namespace lv
