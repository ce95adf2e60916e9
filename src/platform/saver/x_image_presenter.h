// Showing XRGB pixels (0x00RRGGBB) in an X drawable. On a local connection to
// a server with MIT-SHM the pixels go into a shared XImage that the server
// reads itself; elsewhere, or when the server refuses the segment, they go
// through the socket with XPutImage. Pixels are converted only when the
// drawable's format is not 32-bit XRGB in this machine's byte order.
//
// Shared segments never outlive the process: each is marked for removal as
// soon as it is mapped here, before the server attaches it, so the kernel
// frees it once both sides have let go, however the process ends.
#pragma once

#include <cstdint>
#include <vector>

// Xlib after our headers: its macros (None, Bool, Status) clash with names in them.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace lv::x11 {

enum class PresentPath {
  Unusable,      // the visual cannot take XRGB pixels (not TrueColor or DirectColor)
  SharedMemory,  // XShmPutImage of a shared XImage
  PutImage,      // XPutImage through the socket
};

// Whether XRGB pixels can be turned into pixels of the visual: TrueColor and
// DirectColor ones take them; the others index a colour map of their own.
bool TakesXrgbPixels(const Visual* visual);

// False when $LUMIVANTA_X11_SHM is "0": presentation then always uses
// XPutImage (for comparing the two and for servers that misbehave).
bool SharedMemoryWanted();

// True when the connection to the server is a local (Unix-domain) socket, so
// that the server can attach this machine's shared memory.
bool IsLocalConnection(::Display* display);

// Attaches segment to the server and waits for its answer: false when it
// refused (BadAccess and the like), with the error kept from the process's
// handler.
bool AttachSharedSegment(::Display* display, XShmSegmentInfo* segment);

class ImagePresenter {
 public:
  // display and drawable stay owned by the caller and must outlive the
  // presenter. visual and depth are the drawable's.
  ImagePresenter(::Display* display, Drawable drawable, Visual* visual, int depth, bool trySharedMemory);
  ~ImagePresenter();
  ImagePresenter(const ImagePresenter&) = delete;
  ImagePresenter& operator=(const ImagePresenter&) = delete;

  // Shows width x height pixels at (0, 0) of the drawable; pitch counts pixels
  // per source row. False when nothing could be shown.
  bool Show(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height);

  // The shared image as a buffer to compose in, at least width x height
  // pixels, pitch pixels a row; null when pictures do not go through shared
  // memory as XRGB pixels. Waits until the server has finished reading it.
  // Once lent, the image stays where it is until the presenter goes, and
  // other pictures than those composed in it are put through the socket.
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch);

  // Takes note of an event meant for the presenter (the server is done with
  // the shared image); true when it was one.
  bool TakeEvent(const XEvent& event);

  // Waits until the server has finished with everything shown so far.
  void Finish();

  // How the next Show will present (after a first Show, how it did).
  PresentPath Path() const;

 private:
  bool EnsureSharedImage(int32_t width, int32_t height);
  bool EnsurePutImage(int32_t pitch, int32_t width, int32_t height);
  void ReleaseSharedImage();
  void ReleasePutImage();
  void WaitForSharedImage();
  void PutSharedImage(unsigned width, unsigned height);
  void WritePixels(XImage* image, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) const;

  ::Display* display_;
  Drawable drawable_;
  Visual* visual_;
  int depth_;
  GC gc_ = nullptr;
  bool usable_ = false;  // the visual takes XRGB pixels
  bool xrgb_ = false;    // its pixels are XRGB as they are

  // Shared memory: one segment, reused while the picture fits; the server is
  // asked for a completion event so the next picture waits for it only when
  // the server has not yet read the previous one.
  bool trySharedMemory_ = false;
  int completionType_ = 0;
  XShmSegmentInfo segment_{};
  XImage* sharedImage_ = nullptr;
  bool pending_ = false;
  unsigned long pendingSerial_ = 0;
  bool lent_ = false;  // the image's pixels are composed in by the caller

  // XPutImage: the source rows themselves when they are in the drawable's
  // format, else a converted copy.
  XImage* putImage_ = nullptr;
  bool putDirect_ = false;
  std::vector<uint32_t> converted_;
  int32_t putPitch_ = 0;
  int32_t putWidth_ = 0;
  int32_t putHeight_ = 0;
};

}  // namespace lv::x11
