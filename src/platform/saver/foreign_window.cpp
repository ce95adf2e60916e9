/*
 * Draws the saver's pictures into an X window made by someone else and turns that window's X
 * events into host events. The free functions choose and check a window; ForeignWindow then reads
 * its size and visual in Prepare, and NextEvent and Wait carry the loop until the window goes. Its
 * owner may destroy it between two requests, so errors are collected per window id, and one found
 * in NextEvent counts as the window's end. Once gone_ is set nothing clears it, and ShowPixels and
 * Wait then return at once.
 */
#include "platform/saver/foreign_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/saver/display_request.h"
#include "platform/saver/x_errors.h"

namespace lv::x11 {

bool IsWindow(::Display* display, uint64_t id) {
  // X ids have 32 bits: 0x100000001 would reach the server as 1 and could match an unrelated
  // window.
  if (id == 0 || id > 0xFFFFFFFFu) return false;
  XWindowAttributes attributes;
  const bool ok = XGetWindowAttributes(display, static_cast<::Window>(id), &attributes) != 0;
  TakeErrorFor(static_cast<unsigned long>(id));
  return ok;
}

::Window ResolveRootTarget(::Display* display) {
  // An unset, malformed or stale value is no error: the search goes on with the virtual root.
  if (const char* named = std::getenv("XSCREENSAVER_WINDOW"); named && *named) {
    uint64_t id = 0;
    std::string text(named);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    if (ParseWindowId(text, id) && IsWindow(display, id)) return static_cast<::Window>(id);
  }
  const ::Window root = DefaultRootWindow(display);
  const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
  ::Window rootReturn = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window found = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0 && children) {
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // Xlib returns format 32 items as unsigned long, even where that has 64 bits, hence the cast
      // below.
      if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                             &data) == Success &&
          type == XA_WINDOW && format == 32 && items == 1 && data) {
        found = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
      }
      if (data) XFree(data);
      // A child can vanish after XQueryTree listed it; its error belongs to this search, not to a
      // later check.
      TakeErrorFor(children[i]);
    }
    XFree(children);
  }
  // The property is just a number another client left behind, so it must still name a window.
  if (found != 0 && IsWindow(display, found)) return found;
  return root;
}

std::string WhyNotDrawable(::Display* display, ::Window window) {
  XWindowAttributes attributes;
  const bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
  TakeErrorFor(window);
  if (!ok) return "";  // gone: the display ends as for any window that goes
  if (attributes.c_class == InputOnly) return "it is an InputOnly window, which has no pixels";
  if (TakesXrgbPixels(attributes.visual)) return "";
  const int visualClass = attributes.visual != nullptr ? attributes.visual->c_class : -1;
  const char* name = visualClass == StaticGray    ? "StaticGray"
                     : visualClass == GrayScale   ? "GrayScale"
                     : visualClass == StaticColor ? "StaticColor"
                     : visualClass == PseudoColor ? "PseudoColor"
                                                  : "of no known class";
  return std::string("its visual is ") + name + " (depth " + std::to_string(attributes.depth) +
         "); only TrueColor and DirectColor windows can be drawn into";
}

ForeignWindow::ForeignWindow(::Display* display, ::Window window) : display_(display), window_(window) {
  XWindowAttributes attributes;
  // The constructor cannot report failure, so a window already gone shows up as Gone from the
  // first NextEvent.
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
    gone_ = true;
    return;
  }
  // Keep whatever this connection already selected on the window.
  XSelectInput(display_, window_, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  Prepare();
}

ForeignWindow::~ForeignWindow() = default;

// The only place that updates the cached size: after a Resized event, pictures stay clipped to the
// old size until this runs.
void ForeignWindow::Prepare() {
  XWindowAttributes attributes;
  if (gone_ || XGetWindowAttributes(display_, window_, &attributes) == 0) {
    gone_ = true;
    return;
  }
  width_ = attributes.width;
  height_ = attributes.height;
  // A window mapped under an unmapped ancestor is IsUnviewable, and counts as mapped here.
  mapped_ = attributes.map_state != IsUnmapped;
  screen_ = attributes.screen;
  // The presenter was built for the old visual and depth, so it goes before they are overwritten.
  if (visual_ != attributes.visual || depth_ != attributes.depth) presenter_.reset();
  visual_ = attributes.visual;
  depth_ = attributes.depth;
}

void ForeignWindow::ScreenSize(int32_t& width, int32_t& height) const {
  width = screen_ ? WidthOfScreen(screen_) : width_;
  height = screen_ ? HeightOfScreen(screen_) : height_;
}

NativeWindow ForeignWindow::Native() const {
  if (gone_ || visual_ == nullptr) return {};
  return {display_, static_cast<unsigned long>(window_), XVisualIDFromVisual(visual_)};
}

ImagePresenter& ForeignWindow::Presenter() {
  if (!presenter_) {
    presenter_ = std::make_unique<ImagePresenter>(display_, window_, visual_, depth_, SharedMemoryWanted());
  }
  return *presenter_;
}

void ForeignWindow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (gone_ || !pixels) return;
  // An 800x600 picture for a 640x480 window shows its top left part; pitch stays that of the full
  // rows.
  width = std::min(width, width_);
  height = std::min(height, height_);
  if (width <= 0 || height <= 0 || pitch < width) return;
  Presenter().Show(pixels, pitch, width, height);
}

uint32_t* ForeignWindow::LendPixels(int32_t width, int32_t height, int32_t& pitch) {
  if (!visual_) return nullptr;
  return Presenter().LendPixels(width, height, pitch);
}

// Hands out one event per call and false once the queue is empty. Events that concern other
// windows or change nothing are consumed on the way.
bool ForeignWindow::NextEvent(HostEvent& event) {
  if (gone_ || TakeErrorFor(window_)) {
    gone_ = true;
    event = HostEvent{HostEventKind::Gone};
    return true;
  }
  while (XPending(display_) > 0) {
    XEvent x;
    XNextEvent(display_, &x);
    switch (x.type) {
      case DestroyNotify:
        if (x.xdestroywindow.window != window_) break;
        gone_ = true;
        event = HostEvent{HostEventKind::Gone};
        return true;
      case ConfigureNotify:
        if (x.xconfigure.window != window_) break;
        // A mere move also sends ConfigureNotify; only a size other than the cached one is
        // reported.
        if (x.xconfigure.width == width_ && x.xconfigure.height == height_) break;
        event = HostEvent{HostEventKind::Resized, 0, x.xconfigure.width, x.xconfigure.height};
        return true;
      case MapNotify:
        if (x.xmap.window != window_) break;
        mapped_ = true;
        event = HostEvent{HostEventKind::Mapped};
        return true;
      case UnmapNotify:
        if (x.xunmap.window != window_) break;
        mapped_ = false;
        event = HostEvent{HostEventKind::Unmapped};
        return true;
      default:
        // Exposures need nothing: the next frame paints the whole area.
        if (presenter_) presenter_->TakeEvent(x);
        break;
    }
  }
  // XPending may have read an error from the connection during the loop, so the check is repeated.
  if (TakeErrorFor(window_)) {
    gone_ = true;
    event = HostEvent{HostEventKind::Gone};
    return true;
  }
  return false;
}

void ForeignWindow::Wait(int timeoutMs, int wakeFd) {
  if (gone_) return;
  XFlush(display_);
  // Events already in Xlib's queue no longer make the socket readable, so poll would sleep on
  // them.
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

}  // namespace lv::x11
