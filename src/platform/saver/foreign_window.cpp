#include "platform/saver/foreign_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

#include "host/command_line.h"
#include "platform/saver/x_errors.h"

namespace lv::x11 {
namespace {

constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

struct ChannelShift {
  int shift = 0;
  int bits = 0;
};

ChannelShift ShiftOf(unsigned long mask) {
  ChannelShift c;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

unsigned long Scale(uint32_t value8, ChannelShift c) {
  if (c.bits == 0) return 0;
  const unsigned long v = c.bits >= 8 ? static_cast<unsigned long>(value8) << (c.bits - 8) : value8 >> (8 - c.bits);
  return v << c.shift;
}

}  // namespace

bool IsWindow(::Display* display, uint64_t id) {
  if (id == 0 || id > 0xFFFFFFFFu) return false;
  XWindowAttributes attributes;
  const bool ok = XGetWindowAttributes(display, static_cast<::Window>(id), &attributes) != 0;
  TakeErrorFor(static_cast<unsigned long>(id));
  return ok;
}

::Window ResolveRootTarget(::Display* display) {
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
      if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                             &data) == Success &&
          type == XA_WINDOW && format == 32 && items == 1 && data) {
        found = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
      }
      if (data) XFree(data);
      TakeErrorFor(children[i]);
    }
    XFree(children);
  }
  if (found != 0 && IsWindow(display, found)) return found;
  return root;
}

ForeignWindow::ForeignWindow(::Display* display, ::Window window) : display_(display), window_(window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) {
    gone_ = true;
    return;
  }
  // Keep whatever this connection already selected on the window.
  XSelectInput(display_, window_, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  Prepare();
}

ForeignWindow::~ForeignWindow() {
  ReleaseImage();
  if (gc_) XFreeGC(display_, gc_);
}

void ForeignWindow::Prepare() {
  XWindowAttributes attributes;
  if (gone_ || XGetWindowAttributes(display_, window_, &attributes) == 0) {
    gone_ = true;
    return;
  }
  width_ = attributes.width;
  height_ = attributes.height;
  mapped_ = attributes.map_state != IsUnmapped;
  screen_ = attributes.screen;
  if (visual_ != attributes.visual || depth_ != attributes.depth) ReleaseImage();
  visual_ = attributes.visual;
  depth_ = attributes.depth;
}

void ForeignWindow::ScreenSize(int32_t& width, int32_t& height) const {
  width = screen_ ? WidthOfScreen(screen_) : width_;
  height = screen_ ? HeightOfScreen(screen_) : height_;
}

void ForeignWindow::ReleaseImage() {
  if (image_) {
    image_->data = nullptr;  // never Xlib's to free
    XDestroyImage(image_);
    image_ = nullptr;
  }
  converted_.clear();
  imagePitch_ = imageHeight_ = 0;
}

bool ForeignWindow::PrepareImage(int32_t pitch, int32_t width, int32_t height) {
  if (image_ && imagePitch_ == pitch && imageHeight_ == height) return true;
  ReleaseImage();
  if (!visual_ || (visual_->c_class != TrueColor && visual_->c_class != DirectColor)) return false;
  const bool xrgb = visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF &&
                    depth_ == 24;
  // Try the direct form first: the source rows themselves, pitch wide.
  image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(pitch), static_cast<unsigned>(height), 32, pitch * 4);
  direct_ = image_ && xrgb && image_->bits_per_pixel == 32 && image_->byte_order == kNativeByteOrder;
  if (!direct_) {
    if (image_) XDestroyImage(image_);
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_) return false;
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height);
    converted_.assign((bytes + 3) / 4, 0);
    image_->data = reinterpret_cast<char*>(converted_.data());
  }
  imagePitch_ = pitch;
  imageHeight_ = height;
  return true;
}

void ForeignWindow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  if (gone_ || !gc_ || !pixels) return;
  width = std::min(width, width_);
  height = std::min(height, height_);
  if (width <= 0 || height <= 0 || pitch < width) return;
  if (!PrepareImage(pitch, width, height)) return;
  if (image_->width < width) return;

  if (direct_) {
    image_->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    image_->data = nullptr;
  } else {
    const ChannelShift r = ShiftOf(visual_->red_mask), g = ShiftOf(visual_->green_mask), b = ShiftOf(visual_->blue_mask);
    // Bits of a deeper pixel outside the colour masks (an alpha channel) are
    // set, so a compositor shows the picture opaque.
    const unsigned long colourBits = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
    const unsigned long depthBits = depth_ >= 32 ? 0xFFFFFFFFul : ((1ul << depth_) - 1);
    const unsigned long extra = depthBits & ~colourBits;
    const bool native32 = image_->bits_per_pixel == 32 && image_->byte_order == kNativeByteOrder;
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      uint32_t* out = reinterpret_cast<uint32_t*>(image_->data + static_cast<size_t>(y) * image_->bytes_per_line);
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        const unsigned long value =
            Scale((p >> 16) & 0xFF, r) | Scale((p >> 8) & 0xFF, g) | Scale(p & 0xFF, b) | extra;
        if (native32) out[x] = static_cast<uint32_t>(value);
        else XPutPixel(image_, x, y, value);
      }
    }
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  XFlush(display_);
}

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
        break;
    }
  }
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
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

}  // namespace lv::x11
