// Waiting for the next SDL event of a window of ours.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace lv {

// The X connection's descriptor behind window, -1 when it has none (SDL
// runs on Wayland, say).
int XConnectionOf(SDL_Window* window);

// Waits until an event is there and takes it; false when the X connection is
// gone. On X11 SDL_WaitEvent would send, for each event that arrives while it
// waits, a wake-up message to our newest window through a second connection;
// one that reaches the server just after that window was destroyed is an X
// error which SDL reports only when it closes the connection, after it has
// put back Xlib's default handler, which then ends the process with code 1.
// Waiting on the connection here sends nothing. Without one (connection -1)
// SDL's own wait blocks on the compositor's socket; a lost compositor comes
// as SDL_QUIT. Either wait is cut short by a signal and bounded besides, so
// that nothing SDL keeps to itself waits long.
bool WaitForEvent(SDL_Event& event, int connection);

}  // namespace lv
