#include "platform/saver/sdl_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include "platform/device/software_driver.h"

namespace lv {
namespace {

// The display whose bounds hold the pointer; the first one otherwise.
int DisplayUnderPointer() {
  SDL_Point pointer{0, 0};
  SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) return i;
  }
  return 0;
}

// A window larger than any drawing surface gets no pixels of its own either:
// its set-up fails with the out-of-memory message before any are needed.
void PaintBlack(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (!gfx::FitsSurfaceLimit(w, h)) return;
  if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
  }
}

}  // namespace

SdlWindow::SdlWindow(SDL_Window* window, WindowKind kind) : window_(window), kind_(kind) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    xDisplay_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
  }
  const Uint32 flags = SDL_GetWindowFlags(window_);
  mapped_ = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0;
}

std::unique_ptr<SdlWindow> SdlWindow::CreateFullScreen(std::string* error) {
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = DisplayUnderPointer();
  if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
    if (error) *error = std::string("cannot read the screen's size: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow("Screen Saver", bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                                            SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  if (!window) {
    if (error) *error = std::string("cannot create the full-screen window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  PaintBlack(window);
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, WindowKind::FullScreen));
}

std::unique_ptr<SdlWindow> SdlWindow::CreateDesktop(int32_t width, int32_t height, std::string* error) {
  SDL_Window* window = SDL_CreateWindow("Screen Saver", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_SHOWN);
  if (!window) {
    if (error) *error = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowResizable(window, SDL_FALSE);
  PaintBlack(window);
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, WindowKind::Desktop));
}

SdlWindow::~SdlWindow() { Destroy(); }

void SdlWindow::Destroy() {
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

ClientRect SdlWindow::GetClientRect() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return {0, 0, w, h};
}

void SdlWindow::ScreenSize(int32_t& width, int32_t& height) const {
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
  SDL_GetDisplayBounds(display, &bounds);
  width = bounds.w;
  height = bounds.h;
}

void SdlWindow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (!window_ || !pixels) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  width = std::min(width, surface->w);
  height = std::min(height, surface->h);
  if (width <= 0 || height <= 0 || pitch < width) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, pixels, pitch * 4, surface->format->format,
                    surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect area{0, 0, width, height};
  SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

bool SdlWindow::NextEvent(HostEvent& event) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        event = HostEvent{HostEventKind::MouseMove};
        return true;
      case SDL_KEYDOWN:
        event = HostEvent{HostEventKind::KeyDown, static_cast<uint64_t>(static_cast<uint32_t>(e.key.keysym.sym))};
        return true;
      case SDL_MOUSEBUTTONDOWN: {
        // SDL numbers the buttons left 1, middle 2, right 3 like X does.
        event = HostEvent{HostEventKind::ButtonDown, e.button.button};
        return true;
      }
      case SDL_QUIT:
        event = HostEvent{HostEventKind::CloseRequest};
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            event = HostEvent{HostEventKind::CloseRequest};
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            event = HostEvent{HostEventKind::FocusGained};
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            event = HostEvent{HostEventKind::FocusLost};
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            event = HostEvent{HostEventKind::Resized, 0, e.window.data1, e.window.data2};
            return true;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            mapped_ = true;
            event = HostEvent{HostEventKind::Mapped};
            return true;
          case SDL_WINDOWEVENT_HIDDEN:
          case SDL_WINDOWEVENT_MINIMIZED:
            mapped_ = false;
            event = HostEvent{HostEventKind::Unmapped};
            return true;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

void SdlWindow::Wait(int timeoutMs, int wakeFd) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  if (!xDisplay_) {
    SDL_WaitEventTimeout(nullptr, timeoutMs < 0 ? 100 : timeoutMs);
    return;
  }
  // Drawing may have read events into Xlib's queue, where poll cannot see them.
  XFlush(xDisplay_);
  if (XEventsQueued(xDisplay_, QueuedAlready) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(xDisplay_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

}  // namespace lv
