#include "platform/saver/message_boxes.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/saver/saver_signals.h"

namespace lv {

void HostMessageBoxes::Show(std::string_view text, std::string_view caption) {
  const std::string t(text), c(caption);
  if (hide_) SDL_HideWindow(hide_);
  SetModalWait(true);
  const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr);
  SetModalWait(false);
  if (shown != 0) {
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  }
}

}  // namespace lv
