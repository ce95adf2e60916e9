// Message boxes of the running program: a window of its own (modal, one OK
// button, UTF-8 text with a Japanese face); when none can be shown, without a
// display say, the caption and text go to standard error.
#pragma once

#include <functional>

#include <cstdint>

#include "platform/saver/window_system.h"
#include "platform/services.h"

struct SDL_Window;

namespace lv {

class HostMessageBoxes final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override;
  // A full-screen window of ours above everything would hide the box: it is
  // hidden first.
  void SetWindowToHide(SDL_Window* window) { hide_ = window; }
  // Called before a box is shown, for windows that SDL does not know (the
  // Wayland show's surfaces, which would lie above it); null for none.
  void SetBeforeShow(std::function<void()> beforeShow) { beforeShow_ = std::move(beforeShow); }
  // The X window the boxes are transient for, 0 for none.
  void SetOwner(unsigned long window) { owner_ = window; }
  // The enlargement asked for on the command line; 0 takes the display's.
  void SetScale(int32_t requested) { scale_ = requested; }
  // The window system the boxes are shown on: X11 (also for Auto) or
  // Wayland, the run's own, as ResolveWindowSystem chose it. Without a
  // display for it the text goes to standard error with what is missing.
  void SetWindowSystem(WindowSystem system) { system_ = system; }

 private:
  SDL_Window* hide_ = nullptr;
  std::function<void()> beforeShow_;
  unsigned long owner_ = 0;
  int32_t scale_ = 0;
  WindowSystem system_ = WindowSystem::X11;
};

}  // namespace lv
