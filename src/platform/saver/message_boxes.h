// Message boxes of the running program: a window of its own (modal, one OK
// button, UTF-8 text with a Japanese face); when none can be shown, without a
// display say, the caption and text go to standard error.
#pragma once

#include <cstdint>

#include "platform/services.h"

struct SDL_Window;

namespace lv {

class HostMessageBoxes final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override;
  // A full-screen window of ours above everything would hide the box: it is
  // hidden first.
  void SetWindowToHide(SDL_Window* window) { hide_ = window; }
  // The X window the boxes are transient for, 0 for none.
  void SetOwner(unsigned long window) { owner_ = window; }
  // The enlargement asked for on the command line; 0 takes the display's.
  void SetScale(int32_t requested) { scale_ = requested; }

 private:
  SDL_Window* hide_ = nullptr;
  unsigned long owner_ = 0;
  int32_t scale_ = 0;
};

}  // namespace lv
