#include "platform/saver/dialog_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/pixel_scale.h"
#include "platform/saver/message_box_window.h"
#include "platform/saver/sdl_event_wait.h"
#include "platform/saver/sdl_video_driver.h"
#include "platform/saver/transient_for.h"
#include "platform/saver/window_scale.h"
#include "platform/saver/x_errors.h"

namespace lv {

namespace {

// The dialog's window: an SDL window whose surface receives each finished
// image in one blit, enlarged by the window's scale.
class SdlDialogWindow final : public DialogWindow, public QuitRequests {
 public:
  SdlDialogWindow(SDL_Window* window, int32_t scale) : window_(window), scale_(scale) {}

  void Present(const gdi::PixelImage& picture) override {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return;
    gdi::PixelImage image = picture;
    if (scale_ > 1) {
      const size_t size = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) *
                          static_cast<size_t>(scale_ * scale_);
      // The picture's size is fixed at Init, so this is made once.
      if (scaled_.size() != size) scaled_.assign(size, 0);
      image = {scaled_.data(), picture.width * scale_, picture.height * scale_, picture.width * scale_};
      gdi::ReplicatePixels(picture, scale_, image);
    }
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels, image.width, image.height, 32,
                                                             image.pitch * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect place{0, 0, image.width, image.height};
    SDL_BlitSurface(source, nullptr, target, &place);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
  }

  void EndDialog(int) override { ended_ = true; }
  void PostQuit(int code) override {
    ended_ = true;
    exitCode_ = code;
  }

  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }

 private:
  SDL_Window* window_;
  int32_t scale_;
  std::vector<uint32_t> scaled_;
  bool ended_ = false;
  int exitCode_ = 0;
};

struct SdlVideo {
  bool ok = false;
  SdlVideo() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
  ~SdlVideo() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

gdi::FontRequest DialogFontRequest() {
  gdi::FontRequest r;
  r.family = "MS ゴシック";
  r.pixelHeight = 16;
  r.weight = 700;
  r.fixedPitch = true;
  r.language = "ja";
  return r;
}

struct PointerState {
  uint32_t windowId = 0;
  int32_t scale = 1;  // window pixels per dialog pixel
  int32_t clientWidth = 0;  // the dialog's client size, in dialog pixels
  int32_t clientHeight = 0;
  unsigned long xWindow = 0;
  // Set from the X LeaveNotify until SDL's leave news: SDL turns the
  // pointer's leaving into one last move, clamped to the window's edge,
  // which is no move over the client area.
  bool leaving = false;
};

// Turns one SDL event into the dialog event it stands for, if any.
void Dispatch(DialogProcedure& dialog, const SDL_Event& e, PointerState& pointer) {
  const uint32_t windowId = pointer.windowId;
  DialogEvent de;
  switch (e.type) {
    case SDL_SYSWMEVENT:
      if (e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = e.syswm.msg->msg.x11.event;
        if ((x.type == LeaveNotify || x.type == EnterNotify) && x.xcrossing.window == pointer.xWindow) {
          pointer.leaving = x.type == LeaveNotify && x.xcrossing.mode == NotifyNormal &&
                            x.xcrossing.detail != NotifyInferior;
        }
      }
      return;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != windowId) return;
      if (e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_ENTER) {
        pointer.leaving = false;
        return;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
        de.type = DialogEventType::Paint;
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        de.type = DialogEventType::Command;
        de.command = kCommandCancel;
      } else {
        return;
      }
      break;
    case SDL_QUIT:
      de.type = DialogEventType::Command;
      de.command = kCommandCancel;
      break;
    case SDL_MOUSEMOTION:
      // Only moves over the client area count. Leaving it brings none, so
      // the widget it left stays highlighted; while a button is held SDL
      // captures the pointer and reports true positions outside, which are
      // dropped here, so a drag outside changes nothing and goes on when the
      // pointer comes back.
      if (pointer.leaving || e.motion.windowID != windowId || e.motion.x < 0 || e.motion.y < 0 ||
          e.motion.x >= pointer.clientWidth * pointer.scale || e.motion.y >= pointer.clientHeight * pointer.scale) {
        return;
      }
      de.type = DialogEventType::PointerMove;
      de.x = gdi::UnscaleCoordinate(e.motion.x, pointer.scale);
      de.y = gdi::UnscaleCoordinate(e.motion.y, pointer.scale);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A release counts wherever it happens, so no drag outlives the button.
      if (e.button.windowID != windowId || e.button.button != SDL_BUTTON_LEFT) return;
      de.type = e.type == SDL_MOUSEBUTTONDOWN ? DialogEventType::ButtonDown : DialogEventType::ButtonUp;
      de.x = gdi::UnscaleCoordinate(e.button.x, pointer.scale);
      de.y = gdi::UnscaleCoordinate(e.button.y, pointer.scale);
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat) return;
      if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
        de.type = DialogEventType::Command;
        de.command = kCommandOk;
      } else if (e.key.keysym.sym == SDLK_ESCAPE) {
        de.type = DialogEventType::Command;
        de.command = kCommandCancel;
      } else {
        return;
      }
      break;
    default:
      return;
  }
  dialog.DialogProc(de);
}

// The managers' ending signals end the dialog, also one started in the
// background with SIGINT ignored, and also while a message box is open.
void DefaultEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::signal(sig, SIG_DFL);
    sigaddset(&set, sig);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

int RunDialog(const DialogTemplate& t, DialogProcedure& dialog, unsigned long owner, int32_t scaleRequest,
              WindowSystem system, HostMessageBoxes& messages) {
  DefaultEndingSignals();

  const bool wayland = system == WindowSystem::Wayland;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The dialog is a client of the window system asked for; without its
  // display there is nothing to show it on. SDL_VIDEODRIVER still overrides.
  const bool programChose = AskSdlVideoDriver(system);
  // Plain X11 images for the window surface: a 3D renderer behind it would
  // gain nothing here and would re-create the X window on first use. SDL's
  // wayland driver has no window surface of its own: there the one drawn
  // through a renderer is all there is.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SdlVideo video;
  const std::string mismatch = video.ok ? SdlDriverMismatch(system, programChose) : "";
  if (!video.ok || !mismatch.empty()) {
    if (!mismatch.empty()) SDL_SetError("%s", mismatch.c_str());
    if (wayland) {
      std::fprintf(stderr, "lumivanta: cannot connect to %s for the settings dialog: %s\n",
                   DescribeWaylandCompositor().c_str(), SDL_GetError());
    } else {
      std::fprintf(stderr, "lumivanta: cannot open the display for the settings dialog (%s); is DISPLAY set?\n",
                   SDL_GetError());
    }
    return 1;
  }
  // What follows goes by the driver SDL runs on, which SDL_VIDEODRIVER may
  // have chosen.
  const bool onWayland = SdlOnWayland();

  // An X error (a request naming a window that another client has just
  // destroyed, say) must not end the dialog through Xlib's default handler.
  if (!onWayland) x11::InstallErrorHandlers();

  std::string fontError;
  const std::unique_ptr<gdi::Font> font = gdi::OpenFont(DialogFontRequest(), &fontError);
  if (!font) {
    std::fprintf(stderr, "lumivanta: %s\n", fontError.c_str());
    return 1;
  }

  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  dialog.ClientSize(*font, clientWidth, clientHeight);
  const int32_t scale = ResolveWindowScale(scaleRequest, onWayland ? WindowSystem::Wayland : WindowSystem::X11);

  // Hidden until the transient hint is in place, so the window manager sees
  // it when the window is mapped. On Wayland its buffers are made at the
  // output's scale: SDL keeps the window surface in the window's units and
  // its renderer enlarges it pixel by pixel into them, so the compositor
  // need not stretch (and blur) it. Pointer positions stay in window units.
  std::unique_ptr<SDL_Window, WindowDeleter> window(
      SDL_CreateWindow(t.caption, t.x, t.y, clientWidth * scale, clientHeight * scale,
                       SDL_WINDOW_HIDDEN | (onWayland ? SDL_WINDOW_ALLOW_HIGHDPI : 0)));
  if (!window) {
    std::fprintf(stderr, "lumivanta: cannot create the settings window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetWindowResizable(window.get(), t.resizable ? SDL_TRUE : SDL_FALSE);
  if (SDL_GetWindowSurface(window.get()) == nullptr) {
    std::fprintf(stderr, "lumivanta: cannot draw into the settings window: %s\n", SDL_GetError());
    return 1;
  }
  // The owner is an X window: on Wayland the dialog stands alone.
  if (owner != 0 && !onWayland && !MakeTransientFor(window.get(), owner)) {
    std::fprintf(stderr, "lumivanta: owner window 0x%lx is not usable; the dialog stands alone.\n", owner);
  }
  // Its message boxes stand above it, at its scale, on its window system.
  messages.SetOwner(XWindowOf(window.get()));
  messages.SetScale(scale);
  messages.SetWindowSystem(onWayland ? WindowSystem::Wayland : WindowSystem::X11);

  SdlDialogWindow host(window.get(), scale);
  dialog.Begin(DialogServices{&messages, &host, &host, font.get()});
  PointerState pointer;
  pointer.windowId = SDL_GetWindowID(window.get());
  pointer.scale = scale;
  pointer.clientWidth = clientWidth;
  pointer.clientHeight = clientHeight;
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window.get(), &wm) && wm.subsystem == SDL_SYSWM_X11) {
    pointer.xWindow = wm.info.x11.window;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  DialogEvent init;
  init.type = DialogEventType::Init;
  dialog.DialogProc(init);
  if (t.visible) {
    SDL_ShowWindow(window.get());
    if (onWayland && !t.resizable) KeepWindowSize(window.get());
  }
  DialogEvent paint;
  paint.type = DialogEventType::Paint;
  dialog.DialogProc(paint);

  const int connection = XConnectionOf(window.get());
  SDL_Event e;
  while (!host.Ended()) {
    if (!WaitForEvent(e, connection)) {
      std::fprintf(stderr, "lumivanta: lost the display: %s\n", SDL_GetError());
      return 1;
    }
    Dispatch(dialog, e, pointer);
  }
  return host.ExitCode();
}

}  // namespace lv
