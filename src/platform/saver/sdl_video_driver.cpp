#include "platform/saver/sdl_video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace lv {

bool AskSdlVideoDriver(WindowSystem system) {
  const char* user = std::getenv("SDL_VIDEODRIVER");
  if (user != nullptr && *user != '\0') return false;
  // An environment variable, even an empty one, wins over a hint of normal
  // priority.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, SdlVideoDriver(system), SDL_HINT_OVERRIDE);
  return true;
}

std::string SdlDriverMismatch(WindowSystem system, bool programChose) {
  if (!programChose) return "";
  const char* asked = SdlVideoDriver(system);
  const char* running = SDL_GetCurrentVideoDriver();
  if (running != nullptr && std::strcmp(running, asked) == 0) return "";
  return std::string("SDL runs on its ") + (running ? running : "no") + " video driver, not " + asked;
}

}  // namespace lv
