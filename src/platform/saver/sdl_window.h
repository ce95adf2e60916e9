// The display's own windows, made with SDL: the full-screen window (borderless,
// above the others, over the whole X screen with every monitor, cursor
// hidden) and the desktop window for trying the display.
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/saver/saver_loop.h"

struct _XDisplay;

namespace lv {

// The keys that were down when the full-screen window got the keyboard, by X
// keycode. Their autorepeats and their releases end nothing; a new press of
// any key does, of one of these too once it was released.
struct HeldKeys {
  std::bitset<256> down;
  // Without detectable autorepeat (SDL asks the server for it; one may not
  // have it) a key repeats as a release and a press with the same time: a
  // press of the held key last released (mayRepeat) at releasedAt keeps it
  // held.
  bool pairedRepeats = true;
  bool mayRepeat = false;
  uint32_t releasedKey = 0;
  uint32_t releasedAt = 0;
};

// The keys down by the 32 bytes of a KeymapNotify or XQueryKeymap (keycode k
// in bit k % 8 of byte k / 8); keycodes start at 8.
void HoldKeys(HeldKeys& held, const char (&keys)[32]);
// An X KeyRelease of keycode at server time.
void ReleaseKey(HeldKeys& held, uint32_t keycode, uint32_t time);
// An X KeyPress of keycode at server time: whether it is a new press.
bool IsNewPress(HeldKeys& held, uint32_t keycode, uint32_t time);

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
  // The full screen's key presses: whether this one ends the display.
  bool RawKeyEnds(const SDL_SysWMmsg* msg, HostEvent& event);
  bool SdlKeyEnds(const SDL_KeyboardEvent& key);
  void HoldSdlKeys();

  SDL_Window* window_;
  WindowKind kind_;
  bool mapped_ = true;
  _XDisplay* xDisplay_ = nullptr;
  uint64_t xWindow_ = 0;
  // The full screen on X reads the X key events themselves: SDL reports the
  // modifiers down at focus gain as presses, and the first autorepeat of a
  // key pressed elsewhere as no repeat.
  HeldKeys heldKeys_;
  bool rawPressRead_ = false;  // the last X event read was a press, of which SDL tells next
  // Without X, SDL's keyboard state at focus gain, by scancode.
  std::bitset<SDL_NUM_SCANCODES> heldScancodes_;
};

}  // namespace lv
