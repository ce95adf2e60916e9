// Presenting into windows of a private Xvfb: the shared-memory path and
// XPutImage put the same pixels on the screen, for the XRGB format as it is
// and for formats that need converting; a refused segment is a quiet false.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include "platform/saver/x_image_presenter.h"
#include <X11/Xutil.h>

namespace lv::x11 {
namespace {

// Xvfb on a free display number, ended with the object. Empty display when
// Xvfb is missing or does not start.
class PrivateXServer {
 public:
  // tcp: the server also listens on TCP, and the connection goes through it.
  explicit PrivateXServer(const std::string& screen, bool tcp = false) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, 1);
        dup2(devNull, 2);
      }
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), tcp ? "-listen" : "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display = XOpenDisplay(((tcp ? "127.0.0.1:" : ":") + number).c_str());
  }
  ~PrivateXServer() {
    if (display) XCloseDisplay(display);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  ::Display* display = nullptr;

 private:
  pid_t pid_ = -1;
};

int g_otherErrors = 0;
int CountError(::Display*, XErrorEvent*) {
  ++g_otherErrors;
  return 0;
}

// A mapped, unmanaged window of the given visual, black.
::Window MakeWindow(::Display* display, const XVisualInfo& visual, int width, int height) {
  const ::Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.override_redirect = True;
  const ::Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, visual.depth,
                    InputOutput, visual.visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect,
                    &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

// Every channel value in every position: the pattern tells rows, columns
// and channels apart.
std::vector<uint32_t> Pattern(int pitch, int height, uint32_t salt) {
  std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const auto k = static_cast<uint32_t>(i) * 2654435761u + salt;
    pixels[i] = (k ^ (k >> 13)) & 0xFFFFFFu;
  }
  return pixels;
}

std::vector<unsigned long> ReadBack(::Display* display, ::Window window, int width, int height) {
  std::vector<unsigned long> values;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return values;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) values.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return values;
}

TEST(ImagePresenter, SharedMemoryAndPutImageShowTheSamePixels) {
  const struct {
    const char* name;
    const char* screen;
    int depth;  // of the window's visual
    unsigned long (*expect)(uint32_t xrgb);
  } cases[] = {
      {"32-bit XRGB as it is", "400x300x24", 24, [](uint32_t p) -> unsigned long { return p; }},
      {"16-bit, converted", "400x300x16", 16,
       [](uint32_t p) -> unsigned long { return ((p >> 19 & 31) << 11) | ((p >> 10 & 63) << 5) | (p >> 3 & 31); }},
      {"ARGB visual, converted and opaque", "400x300x24", 32,
       [](uint32_t p) -> unsigned long { return 0xFF000000u | p; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server(c.screen);
    if (!server.display) GTEST_SKIP() << "Xvfb is not available";
    XSetErrorHandler(CountError);
    g_otherErrors = 0;
    XVisualInfo visual{};
    if (!XMatchVisualInfo(server.display, DefaultScreen(server.display), c.depth, TrueColor, &visual)) {
      ADD_FAILURE() << "no TrueColor visual of depth " << c.depth;
      continue;
    }
    // Odd sizes, a source pitch wider than the picture, and a second,
    // smaller picture into the same images.
    const struct {
      int width, height;
    } pictures[] = {{321, 181}, {150, 97}};
    const int pitch = 333;
    std::vector<unsigned long> shown[2][2];
    for (int path = 0; path < 2; ++path) {
      const ::Window window = MakeWindow(server.display, visual, 400, 300);
      ImagePresenter presenter(server.display, window, visual.visual, visual.depth, path == 0);
      EXPECT_EQ(presenter.Path(), path == 0 ? PresentPath::SharedMemory : PresentPath::PutImage);
      for (int p = 0; p < 2; ++p) {
        const std::vector<uint32_t> pixels = Pattern(pitch, pictures[p].height, static_cast<uint32_t>(p));
        ASSERT_TRUE(presenter.Show(pixels.data(), pitch, pictures[p].width, pictures[p].height));
        presenter.Finish();
        shown[path][p] = ReadBack(server.display, window, pictures[p].width, pictures[p].height);
        ASSERT_EQ(shown[path][p].size(), static_cast<size_t>(pictures[p].width * pictures[p].height));
        for (int y = 0; y < pictures[p].height; ++y) {
          for (int x = 0; x < pictures[p].width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(pictures[p].width) + static_cast<size_t>(x);
            ASSERT_EQ(shown[path][p][at], c.expect(pixels[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)]))
                << "at " << x << "," << y;
          }
        }
      }
      // Still the way it started: nothing fell back on the way.
      EXPECT_EQ(presenter.Path(), path == 0 ? PresentPath::SharedMemory : PresentPath::PutImage);
      XDestroyWindow(server.display, window);
    }
    EXPECT_EQ(shown[0][0], shown[1][0]);
    EXPECT_EQ(shown[0][1], shown[1][1]);
    XSync(server.display, False);
    EXPECT_EQ(g_otherErrors, 0);
  }
}

// A picture composed in the lent image is shown as it is, the image keeps
// what was left in it, and another picture never overwrites it. Only an XRGB
// shared image is lent.
TEST(ImagePresenter, ALentImageShowsWhatWasComposedInIt) {
  const struct {
    const char* name;
    const char* screen;
    int depth;
    bool sharedMemory;
    bool lends;
  } cases[] = {
      {"32-bit XRGB through shared memory", "400x300x24", 24, true, true},
      {"16-bit: pixels are converted", "400x300x16", 16, true, false},
      {"shared memory off", "400x300x24", 24, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server(c.screen);
    if (!server.display) GTEST_SKIP() << "Xvfb is not available";
    XSetErrorHandler(CountError);
    g_otherErrors = 0;
    XVisualInfo visual{};
    ASSERT_TRUE(XMatchVisualInfo(server.display, DefaultScreen(server.display), c.depth, TrueColor, &visual));
    const ::Window window = MakeWindow(server.display, visual, 400, 300);
    ImagePresenter presenter(server.display, window, visual.visual, visual.depth, c.sharedMemory);
    int32_t pitch = 0;
    uint32_t* lent = presenter.LendPixels(321, 181, pitch);
    EXPECT_EQ(lent != nullptr, c.lends);
    if (!lent) continue;
    ASSERT_GE(pitch, 321);
    const std::vector<uint32_t> first = Pattern(pitch, 181, 1);
    std::copy(first.begin(), first.end(), lent);
    // Shown whole, then in part; another picture in between goes elsewhere.
    const std::vector<uint32_t> other = Pattern(40, 30, 2);
    const struct {
      const uint32_t* pixels;
      int32_t pitch, width, height;
      const uint32_t* expect;
    } shows[] = {{lent, pitch, 321, 181, first.data()},
                 {other.data(), 40, 40, 30, other.data()},
                 {lent, pitch, 150, 97, first.data()}};
    for (const auto& show : shows) {
      ASSERT_TRUE(presenter.Show(show.pixels, show.pitch, show.width, show.height));
      presenter.Finish();
      const std::vector<unsigned long> shown = ReadBack(server.display, window, show.width, show.height);
      ASSERT_EQ(shown.size(), static_cast<size_t>(show.width * show.height));
      for (int y = 0; y < show.height; ++y) {
        for (int x = 0; x < show.width; ++x) {
          ASSERT_EQ(shown[static_cast<size_t>(y * show.width + x)], show.expect[y * show.pitch + x])
              << "at " << x << "," << y;
        }
      }
    }
    int32_t pitchAgain = 0;
    EXPECT_EQ(presenter.LendPixels(321, 181, pitchAgain), lent);
    EXPECT_EQ(pitchAgain, pitch);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), lent));
    EXPECT_EQ(presenter.LendPixels(401, 181, pitchAgain), nullptr) << "larger than the lent image";
    EXPECT_EQ(presenter.Path(), PresentPath::SharedMemory);
    XSync(server.display, False);
    EXPECT_EQ(g_otherErrors, 0);
  }
}

TEST(ImagePresenter, AConnectionThroughTheNetworkUsesTheSocket) {
  PrivateXServer server("64x64x24", true);
  if (!server.display) GTEST_SKIP() << "no Xvfb reachable over TCP";
  EXPECT_FALSE(IsLocalConnection(server.display));
  XVisualInfo visual{};
  ASSERT_TRUE(XMatchVisualInfo(server.display, DefaultScreen(server.display), 24, TrueColor, &visual));
  const ::Window window = MakeWindow(server.display, visual, 64, 64);
  ImagePresenter presenter(server.display, window, visual.visual, visual.depth, true);
  EXPECT_EQ(presenter.Path(), PresentPath::PutImage);
  int32_t pitch = 0;
  EXPECT_EQ(presenter.LendPixels(40, 30, pitch), nullptr) << "the server cannot read this memory";
  const std::vector<uint32_t> pixels = Pattern(40, 30, 7);
  ASSERT_TRUE(presenter.Show(pixels.data(), 40, 40, 30));
  presenter.Finish();
  const std::vector<unsigned long> shown = ReadBack(server.display, window, 40, 30);
  EXPECT_EQ(shown, std::vector<unsigned long>(pixels.begin(), pixels.end()));
}

TEST(ImagePresenter, ARefusedSegmentIsCaughtAtAttach) {
  PrivateXServer server("64x64x24");
  if (!server.display) GTEST_SKIP() << "Xvfb is not available";
  XSetErrorHandler(CountError);
  g_otherErrors = 0;
  // A segment that no longer exists: the server cannot attach it.
  const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  shmctl(id, IPC_RMID, nullptr);
  XShmSegmentInfo segment{};
  segment.shmid = id;
  segment.readOnly = False;
  EXPECT_FALSE(AttachSharedSegment(server.display, &segment));
  // The refusal stayed with the attach; the connection goes on.
  XSync(server.display, False);
  EXPECT_EQ(g_otherErrors, 0);
  XNoOp(server.display);
  XSync(server.display, False);
  EXPECT_EQ(g_otherErrors, 0);
}

}  // namespace
}  // namespace lv::x11
