/*
 * Puts 32-bit XRGB pictures into an X drawable, by shared memory where the server accepts it and
 * through the socket otherwise. Show picks the route: the shared one fills a reusable segment,
 * asks the server to read it and records the request's serial in pending_, which TakeEvent or
 * WaitForSharedImage clears. Those pixels must not be written while pending_ is set, so waiting
 * comes before writing. A refused segment clears trySharedMemory_ for good, and later pictures use
 * the cached putImage_. LendPixels pins the shared image so that a caller can compose in it
 * without a copy.
 */
#include "platform/saver/x_image_presenter.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/saver/x_errors.h"

namespace lv::x11 {
namespace {

constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

struct ChannelShift {
  int shift = 0;
  int bits = 0;
};

// Assumes the mask's set bits are contiguous, as X colour masks are. The 5-bit red mask 0xF800
// gives shift 11 and bits 5.
ChannelShift ShiftOf(unsigned long mask) {
  ChannelShift c;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

// Fits an 8-bit channel to the mask's width by dropping or adding low bits. With shift 11 and bits
// 5, 255 becomes 31 and then 0xF800; with 10 bits it becomes 1020 before the shift.
unsigned long Scale(uint32_t value8, ChannelShift c) {
  if (c.bits == 0) return 0;
  const unsigned long v = c.bits >= 8 ? static_cast<unsigned long>(value8) << (c.bits - 8) : value8 >> (8 - c.bits);
  return v << c.shift;
}

// Checks the storage layout alone, not where the colours sit. Callers combine it with xrgb_ before
// copying rows unchanged.
bool NativeXrgb(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == kNativeByteOrder;
}

struct CompletionMatch {
  int type;
  Drawable drawable;
};

// Xlib runs this predicate while it searches the event queue, so it must not call Xlib itself.
// Comparing the drawable leaves completions for other drawables in the queue.
Bool IsCompletionFor(::Display*, XEvent* event, XPointer arg) {
  const auto* match = reinterpret_cast<const CompletionMatch*>(arg);
  return event->type == match->type &&
                 reinterpret_cast<const XShmCompletionEvent*>(event)->drawable == match->drawable
             ? True
             : False;
}

}  // namespace

bool TakesXrgbPixels(const Visual* visual) {
  return visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor);
}

// An unset variable, or any value other than exactly "0", leaves shared memory wanted.
bool SharedMemoryWanted() {
  const char* value = std::getenv("LUMIVANTA_X11_SHM");
  return !(value && std::strcmp(value, "0") == 0);
}

bool IsLocalConnection(::Display* display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A failed query counts as not local, which leads to the socket route and still shows the
  // picture.
  if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_UNIX;
}

bool AttachSharedSegment(::Display* display, XShmSegmentInfo* segment) {
  int major = 0, firstEvent = 0, firstError = 0;
  if (!XQueryExtension(display, "MIT-SHM", &major, &firstEvent, &firstError)) return false;
  // The trap must be in place before the attach is sent and stay until the sync returns, because
  // the refusal arrives as an asynchronous error. XShmAttach's own result only tells that the
  // request was sent.
  const ErrorTrap trap(major);
  const Bool sent = XShmAttach(display, segment);
  XSync(display, False);
  return sent && trap.Count() == 0;
}

ImagePresenter::ImagePresenter(::Display* display, Drawable drawable, Visual* visual, int depth,
                               bool trySharedMemory)
    : display_(display), drawable_(drawable), visual_(visual), depth_(depth) {
  usable_ = TakesXrgbPixels(visual_);
  // Depth 24 is required as well as the masks: a 32-bit deep drawable with the same masks goes
  // through the conversion, which sets its extra bits.
  xrgb_ = usable_ && visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF &&
          depth_ == 24;
  gc_ = XCreateGC(display_, drawable_, 0, nullptr);
  trySharedMemory_ = trySharedMemory && usable_ && XShmQueryExtension(display_) && IsLocalConnection(display_);
  // Stays 0 without shared memory, which TakeEvent reads as no completions to expect. It keeps its
  // value after a later refusal.
  if (trySharedMemory_) completionType_ = XShmGetEventBase(display_) + ShmCompletion;
}

ImagePresenter::~ImagePresenter() {
  ReleaseSharedImage();
  ReleasePutImage();
  if (gc_) XFreeGC(display_, gc_);
  XFlush(display_);
}

PresentPath ImagePresenter::Path() const {
  if (!usable_) return PresentPath::Unusable;
  return trySharedMemory_ ? PresentPath::SharedMemory : PresentPath::PutImage;
}

bool ImagePresenter::EnsureSharedImage(int32_t width, int32_t height) {
  // A smaller picture reuses the larger image, so the segment only grows: after 1920x1080, a
  // 1280x720 picture needs no new one. Either side being too small replaces the whole image.
  if (sharedImage_ && sharedImage_->width >= width && sharedImage_->height >= height) return true;
  ReleaseSharedImage();
  // The image keeps a pointer to the segment's record: it must be the member.
  XShmSegmentInfo& segment = segment_;
  XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return false;
  // Sized from the image's own row length, which may include padding beyond width pixels.
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    XDestroyImage(image);
    segment = XShmSegmentInfo{};
    return false;
  }
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  // shmat reports failure as -1 cast to a pointer, not as null.
  const bool mapped = segment.shmaddr != reinterpret_cast<char*>(-1);
  // From here the segment lives only while this process or the server has
  // it attached, even if the connection breaks during the attach. (Linux
  // lets the server attach a segment marked for removal; a system that does
  // not refuses the attach, and the socket takes over.)
  shmctl(segment.shmid, IPC_RMID, nullptr);
  segment.readOnly = False;
  const bool attached = mapped && AttachSharedSegment(display_, &segment);
  if (!attached) {
    if (mapped) shmdt(segment.shmaddr);
    XDestroyImage(image);
    segment = XShmSegmentInfo{};
    return false;
  }
  image->data = segment.shmaddr;
  sharedImage_ = image;
  return true;
}

void ImagePresenter::ReleaseSharedImage() {
  if (!sharedImage_) return;
  // The server handles the detach after any put still in flight.
  XShmDetach(display_, &segment_);
  shmdt(segment_.shmaddr);
  sharedImage_->data = nullptr;
  XDestroyImage(sharedImage_);
  sharedImage_ = nullptr;
  segment_ = XShmSegmentInfo{};
  // Nothing is left to wait for. A completion that arrives later for the old segment is still
  // taken by TakeEvent, but its older serial cannot end the wait for a newer put.
  pending_ = false;
}

bool ImagePresenter::TakeEvent(const XEvent& event) {
  if (completionType_ == 0 || event.type != completionType_) return false;
  const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
  if (done.drawable != drawable_) return false;
  // The signed difference keeps the comparison right when serials wrap. With pendingSerial_ 120, a
  // completion with serial 118 leaves pending_ set, and one with 120 clears it.
  if (pending_ && static_cast<long>(done.serial - pendingSerial_) >= 0) pending_ = false;
  return true;
}

uint32_t* ImagePresenter::LendPixels(int32_t width, int32_t height, int32_t& pitch) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!lent_) {
    if (!trySharedMemory_ || !xrgb_) return nullptr;
    if (!EnsureSharedImage(width, height)) {
      trySharedMemory_ = false;  // refused: the socket from now on
      return nullptr;
    }
    // The image cannot be lent in this format, but it stays in use: Show can still convert
    // pictures into it.
    if (!NativeXrgb(sharedImage_) || sharedImage_->bytes_per_line % 4 != 0) return nullptr;
    lent_ = true;
  }
  // A lent image is never replaced by a larger one, since the caller may still hold its address;
  // the caller gets null instead.
  if (width > sharedImage_->width || height > sharedImage_->height) return nullptr;
  WaitForSharedImage();
  pitch = sharedImage_->bytes_per_line / 4;
  return reinterpret_cast<uint32_t*>(sharedImage_->data);
}

void ImagePresenter::WaitForSharedImage() {
  if (!pending_) return;
  CompletionMatch match{completionType_, drawable_};
  XEvent event;
  // Looks first for a completion that has already arrived, which saves the round trip below.
  // Events that do not match stay queued for the message loop.
  while (pending_ && XCheckIfEvent(display_, &event, IsCompletionFor, reinterpret_cast<XPointer>(&match))) {
    TakeEvent(event);
  }
  if (!pending_) return;
  // The server handles requests in order: once it has answered a later
  // one, it is done with the image (also when the put failed and no
  // completion will come).
  XSync(display_, False);
  while (XCheckIfEvent(display_, &event, IsCompletionFor, reinterpret_cast<XPointer>(&match))) TakeEvent(event);
  pending_ = false;
}

void ImagePresenter::Finish() {
  // Socket puts bring no completion event, so with no shared put pending a round trip does the
  // waiting.
  if (pending_) WaitForSharedImage();
  else XSync(display_, False);
}

bool ImagePresenter::EnsurePutImage(int32_t pitch, int32_t width, int32_t height) {
  // Pitch and height must match exactly, but a narrower picture fits: an image 800 wide also
  // serves one of 640 with the same pitch and height.
  if (putImage_ && putPitch_ == pitch && putHeight_ == height && putWidth_ >= width) return true;
  ReleasePutImage();
  // The direct form: the source rows themselves, pitch wide.
  putImage_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(pitch), static_cast<unsigned>(height), 32, pitch * 4);
  putDirect_ = putImage_ && xrgb_ && NativeXrgb(putImage_);
  if (!putDirect_) {
    if (putImage_) XDestroyImage(putImage_);
    putImage_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!putImage_) return false;
    const size_t bytes = static_cast<size_t>(putImage_->bytes_per_line) * static_cast<size_t>(height);
    // Held as 32-bit words so that WritePixels can store whole pixels at aligned addresses.
    converted_.assign((bytes + 3) / 4, 0);
    putImage_->data = reinterpret_cast<char*>(converted_.data());
  }
  putPitch_ = pitch;
  putWidth_ = putImage_->width;
  putHeight_ = height;
  return true;
}

void ImagePresenter::ReleasePutImage() {
  if (putImage_) {
    putImage_->data = nullptr;  // never Xlib's to free
    XDestroyImage(putImage_);
    putImage_ = nullptr;
  }
  // Must follow the image's destruction above, as its data may point into this buffer.
  converted_.clear();
  putPitch_ = putWidth_ = putHeight_ = 0;
}

void ImagePresenter::WritePixels(XImage* image, const uint32_t* pixels, int32_t pitch, int32_t width,
                                 int32_t height) const {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (xrgb_ && NativeXrgb(image)) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line),
                  pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), rowBytes);
    }
    return;
  }
  const ChannelShift r = ShiftOf(visual_->red_mask), g = ShiftOf(visual_->green_mask), b = ShiftOf(visual_->blue_mask);
  // Bits of a deeper pixel outside the colour masks (an alpha channel) are
  // set, so a compositor shows the picture opaque.
  const unsigned long colourBits = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
  // Shifting by 32 would be undefined where unsigned long has 32 bits, hence the separate case.
  // For depth 32 with masks covering 0xFFFFFF, extra becomes 0xFF000000; for depth 24 it is 0.
  const unsigned long depthBits = depth_ >= 32 ? 0xFFFFFFFFul : ((1ul << depth_) - 1);
  const unsigned long extra = depthBits & ~colourBits;
  const bool native = image->byte_order == kNativeByteOrder;
  const int bits = image->bits_per_pixel;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    char* out = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const unsigned long value = Scale((p >> 16) & 0xFF, r) | Scale((p >> 8) & 0xFF, g) | Scale(p & 0xFF, b) | extra;
      // Whole-pixel stores cover the common 32- and 16-bit layouts; XPutPixel handles other pixel
      // sizes and a foreign byte order, at the cost of a call per pixel.
      if (native && bits == 32) reinterpret_cast<uint32_t*>(out)[x] = static_cast<uint32_t>(value);
      else if (native && bits == 16) reinterpret_cast<uint16_t*>(out)[x] = static_cast<uint16_t>(value);
      else XPutPixel(image, x, y, value);
    }
  }
}

void ImagePresenter::PutSharedImage(unsigned width, unsigned height) {
  // Read before the put is issued, because NextRequest gives the number the next request will get.
  // TakeEvent compares completions against it.
  pendingSerial_ = NextRequest(display_);
  XShmPutImage(display_, drawable_, gc_, sharedImage_, 0, 0, 0, 0, width, height, True);
  pending_ = true;
  XFlush(display_);
}

bool ImagePresenter::Show(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  // A pitch below width would make rows overlap and read past the last one.
  if (!usable_ || !gc_ || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
  const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (lent_) {
    // A picture composed in the lent image needs no copy; any other goes
    // through the socket, so that it never overwrites the lent pixels.
    if (pixels == reinterpret_cast<const uint32_t*>(sharedImage_->data) && width <= sharedImage_->width &&
        height <= sharedImage_->height && static_cast<int64_t>(pitch) * 4 == sharedImage_->bytes_per_line) {
      // Needed even without a copy: pending_ and pendingSerial_ can track only one put at a time.
      WaitForSharedImage();
      PutSharedImage(w, h);
      return true;
    }
  } else if (trySharedMemory_) {
    if (EnsureSharedImage(width, height)) {
      WaitForSharedImage();
      WritePixels(sharedImage_, pixels, pitch, width, height);
      PutSharedImage(w, h);
      return true;
    }
    // Refused (a server that cannot reach this machine's memory, or out of
    // segments): the socket from now on.
    trySharedMemory_ = false;
  }
  if (!EnsurePutImage(pitch, width, height)) return false;
  if (putDirect_) {
    // Borrows the caller's rows for this call alone. XPutImage only reads them and is done with
    // them when it returns, so the pointer is dropped straight afterwards.
    putImage_->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    XPutImage(display_, drawable_, gc_, putImage_, 0, 0, 0, 0, w, h);
    putImage_->data = nullptr;
  } else {
    WritePixels(putImage_, pixels, pitch, width, height);
    XPutImage(display_, drawable_, gc_, putImage_, 0, 0, 0, 0, w, h);
  }
  // Sends the buffered request now; otherwise the picture could sit in Xlib's output buffer until
  // a later call flushes it.
  XFlush(display_);
  return true;
}

}  // namespace lv::x11
