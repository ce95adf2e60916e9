// Asking SDL for the video driver of the window system a run uses, so that
// SDL never falls back to a driver that shows nothing (its off-screen one)
// when the display cannot be reached. A driver the user names in
// SDL_VIDEODRIVER stands; an empty one names none (as SDL reads it).
#pragma once

#include <string>

#include "platform/saver/window_system.h"

namespace lv {

// Before SDL_Init. True when the program chose the driver (the user named
// none), so that SdlDriverMismatch has something to check.
bool AskSdlVideoDriver(WindowSystem system);

// After SDL_Init: empty when SDL runs on the driver asked for (or the user
// chose one), else why not ("SDL runs on its offscreen video driver, not x11").
std::string SdlDriverMismatch(WindowSystem system, bool programChose);

}  // namespace lv
