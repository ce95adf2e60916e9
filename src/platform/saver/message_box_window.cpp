/*
 * Shows a modal message in an SDL window and blocks until it is answered. ShowMessageBoxWindow
 * sets hints and driver before SDL's video starts, opens the font, lays out the text at 1x,
 * creates the window hidden and then runs its own event loop, where Present redraws the whole
 * picture when the window appears or changes or the left button is used. A failed set-up returns
 * false with a reason, while the ways out of the loop return true. Locals go in reverse order, so
 * the window is destroyed before the video reference is given back.
 */
#include "platform/saver/message_box_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/message_box_picture.h"
#include "platform/gdi/pixel_scale.h"
#include "platform/saver/sdl_event_wait.h"
#include "platform/saver/sdl_video_driver.h"
#include "platform/saver/transient_for.h"
#include "platform/saver/window_scale.h"

namespace lv {

namespace {

// SDL counts how often a subsystem is started, so the destructor gives back only this box's
// reference, and video stays up for another window that holds its own. A failed start is not given
// back.
struct VideoReference {
  bool ok = false;
  VideoReference() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
  ~VideoReference() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A copy would give back the same reference twice.
  VideoReference(const VideoReference&) = delete;
  VideoReference& operator=(const VideoReference&) = delete;
};

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

gdi::FontRequest MessageFontRequest() {
  gdi::FontRequest r;
  r.family = "MS UI Gothic";
  r.pixelHeight = 16;
  r.weight = 400;
  r.language = "ja";
  return r;
}

// The box's pictures: the 1x one and its enlargement, made once.
struct BoxPictures {
  gdi::MessageBoxLayout layout;
  int32_t scale = 1;
  std::vector<uint32_t> picture;
  std::vector<uint32_t> scaled;

  // Both images point into the vectors, so they hold only until a vector is resized. Their last
  // value is the pitch in pixels, not bytes.
  gdi::PixelImage Picture() { return {picture.data(), layout.width, layout.height, layout.width}; }
  gdi::PixelImage Scaled() {
    return {scaled.data(), layout.width * scale, layout.height * scale, layout.width * scale};
  }
};

void Present(SDL_Window* window, BoxPictures& box, const gdi::Font& font, std::string_view text, bool pressed) {
  gdi::DrawMessageBox(box.Picture(), box.layout, font, text, pressed);
  gdi::PixelImage shown = box.Picture();
  if (box.scale > 1) {
    gdi::PixelImage scaled = box.Scaled();
    gdi::ReplicatePixels(shown, box.scale, scaled);
    shown = scaled;
  }
  // Asked for anew on each redraw, because a resize of the window makes SDL's earlier surface
  // invalid.
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr) return;
  // Wraps the pixels without copying them, so they must outlive the surface; SDL wants the pitch
  // in bytes, hence 4 per pixel.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(shown.pixels, shown.width, shown.height, 32,
                                                           shown.pitch * 4, SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window);
}

bool IsAnswerKey(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE; }

}  // namespace

bool ShowMessageBoxWindow(std::string_view text, std::string_view caption, const MessageBoxPlacement& placement,
                          std::string* why) {
  auto fail = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  const bool wayland = placement.system == WindowSystem::Wayland;
  if (!wayland) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return fail("no X display (DISPLAY is not set)");
  }

  // Has to come before video starts, which would otherwise install SDL's own handlers for SIGINT
  // and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool programChose = AskSdlVideoDriver(placement.system);
  // The window surface: plain X11 images; SDL's wayland driver has none of
  // its own and draws one through a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
  // The click that gives the box its focus also counts as a press, so OK needs no second click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  VideoReference video;
  if (!video.ok) {
    return fail(wayland ? "cannot connect to " + DescribeWaylandCompositor() + ": " + SDL_GetError()
                        : std::string("cannot open the display: ") + SDL_GetError());
  }
  // This why hides the out parameter within the if; fail captured the pointer earlier and still
  // writes through it.
  if (const std::string why = SdlDriverMismatch(placement.system, programChose); !why.empty()) {
    return fail(wayland ? "cannot connect to " + DescribeWaylandCompositor() + ": " + why
                        : "cannot open the display: " + why);
  }
  // The driver SDL runs on, which SDL_VIDEODRIVER may have chosen.
  const bool onWayland = SdlOnWayland();

  std::string fontError;
  const std::unique_ptr<gdi::Font> font = gdi::OpenFont(MessageFontRequest(), &fontError);
  if (!font) return fail(fontError);

  BoxPictures box;
  box.layout = gdi::LayOutMessageBox(*font, text);
  box.scale = std::clamp(placement.scale, 1, kLargestWindowScale);
  box.picture.assign(static_cast<size_t>(box.layout.width) * static_cast<size_t>(box.layout.height), 0);
  if (box.scale > 1) box.scaled.assign(box.picture.size() * static_cast<size_t>(box.scale * box.scale), 0);

  const std::string title(caption);
  std::unique_ptr<SDL_Window, WindowDeleter> window(
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.layout.width * box.scale,
                       box.layout.height * box.scale,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP | (onWayland ? SDL_WINDOW_ALLOW_HIGHDPI : 0)));
  if (!window) return fail(std::string("cannot create the message window: ") + SDL_GetError());
  // Tried once while failure can still be reported: inside the loop, Present just returns when
  // there is no surface, and the box would stay blank.
  if (SDL_GetWindowSurface(window.get()) == nullptr) {
    return fail(std::string("cannot draw into the message window: ") + SDL_GetError());
  }
  MakeTransientFor(window.get(), placement.owner);
  SDL_ShowWindow(window.get());
  if (onWayland) KeepWindowSize(window.get());
  SDL_RaiseWindow(window.get());
  const uint32_t id = SDL_GetWindowID(window.get());
  const int connection = XConnectionOf(window.get());

  bool pressed = false;  // the left button went down on OK and is still held
  bool focused = false;
  SDL_Event e;
  for (;;) {
    if (!WaitForEvent(e, connection)) return true;  // the display is gone: nothing left to answer
    switch (e.type) {
      case SDL_QUIT:
        return true;
      case SDL_KEYDOWN:
        // The box is modal: keys for any window of ours are its keys.
        if (!e.key.repeat && IsAnswerKey(e.key.keysym.sym)) return true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
        if (e.window.event == SDL_WINDOWEVENT_SHOWN && !focused) {
          // Mapped now, so it may take the keyboard.
          focused = true;
          SDL_SetWindowInputFocus(window.get());
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
          Present(window.get(), box, *font, text, pressed);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        // The layout is in 1x pixels, while the mouse position is in the enlarged window.
        const bool onOk = gdi::OnOkButton(box.layout, gdi::UnscaleCoordinate(e.button.x, box.scale),
                                          gdi::UnscaleCoordinate(e.button.y, box.scale));
        if (e.type == SDL_MOUSEBUTTONUP) {
          // A release answers only if the press was on OK too; letting go elsewhere cancels it.
          if (pressed && onOk) return true;
          pressed = false;
        } else {
          pressed = onOk;
        }
        Present(window.get(), box, *font, text, pressed);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace lv
