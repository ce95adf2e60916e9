/*
 * Puts a message on the screen and blocks until it is answered; if no window can be shown, the
 * caption, text and reason are printed to standard error.
 */
#include "platform/saver/message_boxes.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/saver/message_box_window.h"
#include "platform/saver/saver_signals.h"
#include "platform/saver/window_scale.h"

namespace lv {

void HostMessageBoxes::Show(std::string_view text, std::string_view caption) {
  if (hide_) SDL_HideWindow(hide_);
  if (beforeShow_) beforeShow_();
  MessageBoxPlacement placement;
  placement.system = system_;
  placement.owner = owner_;
  placement.scale = ResolveWindowScale(scale_, system_);
  std::string why;
  SetModalWait(true);
  const bool shown = ShowMessageBoxWindow(text, caption, placement, &why);
  SetModalWait(false);
  if (!shown) {
    // A string_view need not end in a zero byte, which %s relies on, hence the copies.
    const std::string t(text), c(caption);
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    std::fprintf(stderr, "lumivanta: the message could not be shown in a window: %s\n", why.c_str());
  }
}

}  // namespace lv
