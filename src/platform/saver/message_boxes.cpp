#include "platform/saver/message_boxes.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace lv {

void HostMessageBoxes::Show(std::string_view text, std::string_view caption) {
  const std::string t(text), c(caption);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  }
}

}  // namespace lv
