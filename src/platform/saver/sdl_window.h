// The display's own windows, made with SDL: the full-screen window (borderless,
// above the others, over the whole X screen with every monitor, cursor
// hidden) and the desktop window for trying the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/saver/saver_loop.h"

struct _XDisplay;

namespace lv {

class SdlWindow final : public HostWindow {
 public:
  // Needs SDL's video subsystem. On failure returns null and sets *error.
  // ScreenSize is the whole X screen's, every monitor of it.
  static std::unique_ptr<SdlWindow> CreateFullScreen(std::string* error);
  static std::unique_ptr<SdlWindow> CreateDesktop(int32_t width, int32_t height, std::string* error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  ClientRect GetClientRect() const override;
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;
  NativeWindow Native() const override;

  WindowKind Kind() const override { return kind_; }
  bool NextEvent(HostEvent& event) override;
  void Wait(int timeoutMs, int wakeFd) override;
  bool Mapped() const override { return mapped_; }
  void ScreenSize(int32_t& width, int32_t& height) const override;
  void Destroy() override;

  // The X window id, 0 when SDL does not run on X11.
  uint64_t XWindowId() const { return xWindow_; }
  SDL_Window* Handle() const { return window_; }

 private:
  SdlWindow(SDL_Window* window, WindowKind kind);

  SDL_Window* window_;
  WindowKind kind_;
  bool mapped_ = true;
  _XDisplay* xDisplay_ = nullptr;
  uint64_t xWindow_ = 0;
};

}  // namespace lv
