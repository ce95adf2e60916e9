#include "platform/saver/sdl_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>

#include "platform/device/software_driver.h"

namespace lv {
namespace {

// The whole X screen, every monitor of it; without X, the union of SDL's
// displays.
SDL_Rect WholeScreen() {
  SDL_Rect whole{0, 0, 0, 0};
  // A short-lived connection of its own, so this works before SDL has a window. Two 1920x1080
  // monitors side by side in one X screen give 3840x1080 at 0,0.
  if (::Display* display = XOpenDisplay(nullptr)) {
    whole.w = DisplayWidth(display, DefaultScreen(display));
    whole.h = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return whole;
  }
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    // The first readable display replaces the empty start value, and later ones extend it:
    // 1920x1080 at 0,0 and 1280x1024 at 1920,0 make 3200x1080. If none can be read the result
    // stays empty, which CreateFullScreen treats as a failure.
    if (whole.w <= 0 || whole.h <= 0) {
      whole = bounds;
    } else {
      SDL_UnionRect(&whole, &bounds, &whole);
    }
  }
  return whole;
}

// Looks for wanted in the list of hints that a window manager publishes on the root window.
// Without that property data stays null and the answer is false, so a screen with no such manager
// counts as supporting nothing.
bool WindowManagerSupports(::Display* display, Atom wanted) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) != Success || data == nullptr) {
    return false;
  }
  bool found = false;
  // Xlib delivers format 32 items as an array of long, whatever the size of long is. Atom has that
  // same width, so the cast also holds where long has 64 bits.
  if (type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  XFree(data);
  return found;
}

// The event names the window it concerns but is sent to the root window, where the window manager
// receives it through the substructure masks.
void SendWindowManagerMessage(::Display* display, ::Window window, Atom type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Asks a window manager that can to make the window full screen over every
// monitor (the topmost, bottommost, leftmost and rightmost of them span the
// screen). Without a window manager the window already has the screen's
// place and size.
void SpanEveryMonitor(::Display* display, ::Window window) {
  const Atom monitors = XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  if (!WindowManagerSupports(display, state)) return;
  int count = 0;
  XineramaScreenInfo* screens = XineramaIsActive(display) ? XineramaQueryScreens(display, &count) : nullptr;
  // A window manager that cannot span monitors would shrink a full-screen
  // window to one of them: then the window stays as it is.
  const bool span = screens != nullptr && count > 1;
  if (span && !WindowManagerSupports(display, monitors)) {
    XFree(screens);
    return;
  }
  if (span) {
    // These are Xinerama monitor indices, not coordinates. With monitor 0 at 0,0 sized 1920x1080
    // and monitor 1 at 1920,0 sized 1920x1200, the loop ends with top 0, bottom 1, left 0 and
    // right 1. The comparisons are strict, so on a tie the lower index stays.
    long top = 0, bottom = 0, left = 0, right = 0;
    for (int i = 1; i < count; ++i) {
      const XineramaScreenInfo& s = screens[i];
      if (s.y_org < screens[top].y_org) top = i;
      if (s.y_org + s.height > screens[bottom].y_org + screens[bottom].height) bottom = i;
      if (s.x_org < screens[left].x_org) left = i;
      if (s.x_org + s.width > screens[right].x_org + screens[right].width) right = i;
    }
    // Sent ahead of the full-screen request, so that the manager already knows the span when it
    // resizes the window. The last value marks the sender as an ordinary application.
    SendWindowManagerMessage(display, window, monitors, {top, bottom, left, right, 1});
  }
  if (screens != nullptr) XFree(screens);
  constexpr long kAdd = 1;
  // The zero says that no second state changes along with this one. A single monitor, or no
  // Xinerama, skips the span message but still gets here.
  SendWindowManagerMessage(display, window, state, {kAdd, static_cast<long>(fullScreen), 0, 1, 0});
  // Xlib buffers requests; without the flush both messages could sit in this process until some
  // later call sends them.
  XFlush(display);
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

bool IsModifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_MODE;
}

}  // namespace

void HoldKeys(HeldKeys& held, const char (&keys)[32]) {
  // Xlib leaves the first byte of a KeymapNotify as it was.
  for (size_t k = 8; k < held.down.size(); ++k) held.down[k] = ((keys[k / 8] >> (k % 8)) & 1) != 0;
  for (size_t k = 0; k < 8; ++k) held.down[k] = false;
  held.mayRepeat = false;
}

void ReleaseKey(HeldKeys& held, uint32_t keycode, uint32_t time) {
  held.mayRepeat = false;
  if (keycode >= held.down.size() || !held.down.test(keycode)) return;
  held.down.reset(keycode);
  held.mayRepeat = held.pairedRepeats;
  held.releasedKey = keycode;
  held.releasedAt = time;
}

bool IsNewPress(HeldKeys& held, uint32_t keycode, uint32_t time) {
  if (keycode >= held.down.size()) return true;
  if (held.mayRepeat && keycode == held.releasedKey && time == held.releasedAt) held.down.set(keycode);
  held.mayRepeat = false;
  return !held.down.test(keycode);
}

SdlWindow::SdlWindow(SDL_Window* window, WindowKind kind) : window_(window), kind_(kind) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    xDisplay_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
  }
  const Uint32 flags = SDL_GetWindowFlags(window_);
  mapped_ = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0;
  // Until the server says which keys were down when the window got the
  // keyboard, those down now are.
  if (kind_ != WindowKind::FullScreen) return;
  if (xDisplay_ != nullptr) {
    char keys[32];
    XQueryKeymap(xDisplay_, keys);
    HoldKeys(heldKeys_, keys);
    heldKeys_.pairedRepeats = !XkbGetDetectableAutoRepeat(xDisplay_, nullptr);
  } else {
    HoldSdlKeys();
  }
}

std::unique_ptr<SdlWindow> SdlWindow::CreateFullScreen(std::string* error) {
  // One window over the whole screen, all monitors, not SDL's full-screen
  // mode, which takes a single monitor.
  const SDL_Rect bounds = WholeScreen();
  if (bounds.w <= 0 || bounds.h <= 0) {
    if (error) *error = std::string("cannot read the screen's size: ") + SDL_GetError();
    return nullptr;
  }
  // The X events themselves tell which keys were down when the window got
  // the keyboard.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_Window* window = SDL_CreateWindow("Screen Saver", bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR |
                                            SDL_WINDOW_HIDDEN);
  if (!window) {
    if (error) *error = std::string("cannot create the full-screen window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  // The window surface may make the X window anew: its id is read after.
  PaintBlack(window);
  std::unique_ptr<SdlWindow> made(new SdlWindow(window, WindowKind::FullScreen));
  if (made->xDisplay_ != nullptr) SpanEveryMonitor(made->xDisplay_, static_cast<::Window>(made->xWindow_));
  return made;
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

// May be called early and again by the destructor: clearing window_ makes the second call do
// nothing. Afterwards GetClientRect reports 0 by 0 and ShowPixels returns without drawing.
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
  if (xDisplay_ != nullptr) {
    width = DisplayWidth(xDisplay_, DefaultScreen(xDisplay_));
    height = DisplayHeight(xDisplay_, DefaultScreen(xDisplay_));
    return;
  }
  const SDL_Rect whole = WholeScreen();
  width = whole.w;
  height = whole.h;
}

// Asks the server for the visual the window really has, because SDL chose it and code drawing
// through another API has to match it. An empty result means there is no X window or its
// attributes could not be read.
NativeWindow SdlWindow::Native() const {
  if (xDisplay_ == nullptr || xWindow_ == 0) return {};
  XWindowAttributes attributes;
  if (XGetWindowAttributes(xDisplay_, static_cast<::Window>(xWindow_), &attributes) == 0 || attributes.visual == nullptr) {
    return {};
  }
  return {xDisplay_, static_cast<unsigned long>(xWindow_), XVisualIDFromVisual(attributes.visual)};
}

// Copies the top-left part of a 32-bit picture into the window without scaling. pitch counts
// pixels, not bytes, and may exceed width when rows carry padding.
void SdlWindow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (!window_ || !pixels) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  // Clipping to the surface keeps the conversion inside its memory after the window has shrunk: a
  // 2560x1440 picture on a 1920x1080 surface shows its first 1920 columns and 1080 rows.
  width = std::min(width, surface->w);
  height = std::min(height, surface->h);
  if (width <= 0 || height <= 0 || pitch < width) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // SDL wants the pitch in bytes, so 1920 pixels become 7680. The conversion also adapts the
  // pixels to whatever format the window surface has.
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
      case SDL_SYSWMEVENT:
        if (kind_ == WindowKind::FullScreen && RawKeyEnds(e.syswm.msg, event)) return true;
        break;
      case SDL_KEYDOWN:
        if (kind_ != WindowKind::FullScreen || SdlKeyEnds(e.key)) {
          event = HostEvent{HostEventKind::KeyDown, static_cast<uint64_t>(static_cast<uint32_t>(e.key.keysym.sym))};
          return true;
        }
        break;
      case SDL_KEYUP:
        if (kind_ == WindowKind::FullScreen && xDisplay_ == nullptr && e.key.keysym.scancode < SDL_NUM_SCANCODES) {
          heldScancodes_.reset(e.key.keysym.scancode);
        }
        break;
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
            if (kind_ == WindowKind::FullScreen && xDisplay_ == nullptr) HoldSdlKeys();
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

bool SdlWindow::RawKeyEnds(const SDL_SysWMmsg* msg, HostEvent& event) {
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return false;
  XEvent x = msg->msg.x11.event;
  rawPressRead_ = x.type == KeyPress;
  switch (x.type) {
    case KeymapNotify:
      // The server sends it right after the window got the keyboard.
      HoldKeys(heldKeys_, x.xkeymap.key_vector);
      return false;
    case KeyRelease:
      ReleaseKey(heldKeys_, x.xkey.keycode, static_cast<uint32_t>(x.xkey.time));
      return false;
    case KeyPress: {
      if (!IsNewPress(heldKeys_, x.xkey.keycode, static_cast<uint32_t>(x.xkey.time))) return false;
      const KeySym symbol = XLookupKeysym(&x.xkey, 0);
      event = HostEvent{HostEventKind::KeyDown, symbol == XK_Escape ? kKeyEscape : static_cast<uint64_t>(symbol)};
      return true;
    }
    default:
      return false;
  }
}

bool SdlWindow::SdlKeyEnds(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (xDisplay_ != nullptr) {
    // SDL's news of a press comes right after the X press it was made of,
    // which has been judged. A press the input method kept (a dead key) has
    // none; neither have those SDL makes up for the modifiers down at focus
    // gain.
    const bool judged = rawPressRead_;
    rawPressRead_ = false;
    return !judged && !IsModifier(code) && key.repeat == 0;
  }
  return key.repeat == 0 && (static_cast<size_t>(code) >= heldScancodes_.size() || !heldScancodes_.test(code));
}

void SdlWindow::HoldSdlKeys() {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  heldScancodes_.reset();
  for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i) heldScancodes_[static_cast<size_t>(i)] = state[i] != 0;
}

void SdlWindow::Wait(int timeoutMs, int wakeFd) {
  // Events already in SDL's own queue do not make the connection readable, so sleeping now would
  // delay them.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  if (!xDisplay_) {
    // The null event leaves whatever arrives in the queue for NextEvent. wakeFd is not watched on
    // this path, and an endless wait is cut to 100 ms so that the caller gets to look at other
    // sources.
    SDL_WaitEventTimeout(nullptr, timeoutMs < 0 ? 100 : timeoutMs);
    return;
  }
  // Drawing may have read events into Xlib's queue, where poll cannot see them.
  XFlush(xDisplay_);
  // QueuedAlready only counts what Xlib has read and does no reading itself.
  if (XEventsQueued(xDisplay_, QueuedAlready) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(xDisplay_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // A negative timeout waits without limit, and a negative wakeFd is left out by the count.
  // Readiness, timeout and an interrupting signal all simply return; the caller finds out what
  // happened, and wakeFd is not drained here.
  poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

}  // namespace lv
