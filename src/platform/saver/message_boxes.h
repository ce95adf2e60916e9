// Message boxes of the running program: SDL's simple message box (modal, one
// OK button, UTF-8); without a display, the caption and text on standard
// error.
#pragma once

#include "platform/services.h"

struct SDL_Window;

namespace lv {

class HostMessageBoxes final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override;
  // A full-screen window of ours above everything would hide the box: it is
  // hidden first.
  void SetWindowToHide(SDL_Window* window) { hide_ = window; }

 private:
  SDL_Window* hide_ = nullptr;
};

}  // namespace lv
