// A small X client for the host's end-to-end tests.
//   host_x_probe window WxH     maps a window, prints its id, then obeys lines
//                               on standard input: "destroy", "resize WxH",
//                               "unmap", "map"; ends at end of input.
//   host_x_probe inputonly WxH  the same with an InputOnly window, which
//                               takes no drawing.
//   host_x_probe shot TARGET X Y W H [OUT.png]
//                               prints "lit N" (pixels that are not black in
//                               the area of window TARGET, or "root") and can
//                               save the area as a PNG.
//   host_x_probe clear TARGET   paints window TARGET (or "root") with its
//                               background.
//   host_x_probe inked TARGET X Y W H
//                               prints "inked N": pixels of the area that differ
//                               from its top-left pixel (text on a plain ground).
//   host_x_probe close TARGET   asks window TARGET to close, as a window
//                               manager's close button does (WM_DELETE_WINDOW).
// And without an X display, for screenshots taken otherwise (grim):
//   host_x_probe png-size FILE.png
//                               prints "WxH".
//   host_x_probe png-lit FILE.png [X Y W H]
//                               prints "lit N": pixels that are not black, in
//                               the area or the whole picture.
//   host_x_probe png-equal A.png B.png [X Y W H]
//                               prints "differ N", the pixels that differ
//                               (in the area when given);
//                               pictures of different sizes are an error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool ParseSize(const std::string& text, unsigned& w, unsigned& h) {
  return std::sscanf(text.c_str(), "%ux%u", &w, &h) == 2 && w > 0 && h > 0;
}

int RunWindow(Display* display, const std::string& size, bool inputOnly) {
  unsigned w = 0, h = 0;
  if (!ParseSize(size, w, h)) return 2;
  const int screen = DefaultScreen(display);
  // Black, so every lit pixel is the display's drawing (an InputOnly window
  // has no pixels at all).
  Window window = inputOnly ? XCreateWindow(display, RootWindow(display, screen), 10, 10, w, h, 0, 0, InputOnly,
                                            CopyFromParent, 0, nullptr)
                            : XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, w, h, 0,
                                                  BlackPixel(display, screen), BlackPixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("%lu\n", window);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "destroy") {
      XDestroyWindow(display, window);
    } else if (line == "unmap") {
      XUnmapWindow(display, window);
    } else if (line == "map") {
      XMapWindow(display, window);
    } else if (line.rfind("resize ", 0) == 0 && ParseSize(line.substr(7), w, h)) {
      XResizeWindow(display, window, w, h);
    }
    XSync(display, False);
    std::printf("ok %s\n", line.c_str());
    std::fflush(stdout);
  }
  return 0;
}

bool WritePng(const char* path, const std::vector<unsigned char>& rgb, unsigned w, unsigned h) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < h; ++y) png_write_row(png, const_cast<unsigned char*>(&rgb[y * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

int RunShot(Display* display, int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string target = argv[2];
  Window window = target == "root" ? DefaultRootWindow(display) : std::strtoul(target.c_str(), nullptr, 0);
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  const unsigned w = static_cast<unsigned>(std::atoi(argv[5])), h = static_cast<unsigned>(std::atoi(argv[6]));
  XImage* image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "host_x_probe: cannot read the window's pixels\n");
    return 1;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
  const Visual* visual = attributes.visual;
  // A channel of a pixel as 0..255, whatever the window's depth.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0u;
    const int shift = __builtin_ctzl(mask);
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
  };
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  unsigned long lit = 0;
  for (unsigned j = 0; j < h; ++j) {
    for (unsigned i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(image, static_cast<int>(i), static_cast<int>(j));
      unsigned char* out = &rgb[(static_cast<size_t>(j) * w + i) * 3];
      out[0] = static_cast<unsigned char>(channel(p, visual->red_mask));
      out[1] = static_cast<unsigned char>(channel(p, visual->green_mask));
      out[2] = static_cast<unsigned char>(channel(p, visual->blue_mask));
      if (out[0] != 0 || out[1] != 0 || out[2] != 0) ++lit;
    }
  }
  XDestroyImage(image);
  if (argc > 7 && !WritePng(argv[7], rgb, w, h)) {
    std::fprintf(stderr, "host_x_probe: cannot write %s\n", argv[7]);
    return 1;
  }
  std::printf("lit %lu\n", lit);
  return 0;
}

// A PNG file as 8-bit RGB, whatever its colour type and depth.
struct Picture {
  unsigned w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

bool ReadPng(const char* path, Picture& picture) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "host_x_probe: cannot open %s\n", path);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::fprintf(stderr, "host_x_probe: %s is not a readable PNG\n", path);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  picture.w = png_get_image_width(png, info);
  picture.h = png_get_image_height(png, info);
  picture.rgb.assign(static_cast<size_t>(picture.w) * picture.h * 3, 0);
  std::vector<png_bytep> rows(picture.h);
  for (unsigned y = 0; y < picture.h; ++y) rows[y] = &picture.rgb[static_cast<size_t>(y) * picture.w * 3];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

int RunPng(int argc, char** argv) {
  const std::string command = argv[1];
  Picture a;
  if (!ReadPng(argv[2], a)) return 1;
  if (command == "png-size") {
    std::printf("%ux%u\n", a.w, a.h);
    return 0;
  }
  if (command == "png-lit") {
    long x = 0, y = 0, w = a.w, h = a.h;
    if (argc >= 7) {
      x = std::atol(argv[3]), y = std::atol(argv[4]), w = std::atol(argv[5]), h = std::atol(argv[6]);
    } else if (argc != 3) {
      return 2;
    }
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > a.w || y + h > a.h) {
      std::fprintf(stderr, "host_x_probe: the area is not inside the %ux%u picture\n", a.w, a.h);
      return 1;
    }
    unsigned long lit = 0;
    for (long j = y; j < y + h; ++j) {
      for (long i = x; i < x + w; ++i) {
        const unsigned char* p = &a.rgb[(static_cast<size_t>(j) * a.w + i) * 3];
        lit += p[0] != 0 || p[1] != 0 || p[2] != 0;
      }
    }
    std::printf("lit %lu\n", lit);
    return 0;
  }
  if (command == "png-equal" && (argc == 4 || argc == 8)) {
    Picture b;
    if (!ReadPng(argv[3], b)) return 1;
    if (a.w != b.w || a.h != b.h) {
      std::fprintf(stderr, "host_x_probe: %ux%u against %ux%u\n", a.w, a.h, b.w, b.h);
      return 1;
    }
    unsigned x0 = 0, y0 = 0, w = a.w, h = a.h;
    if (argc == 8) {
      x0 = static_cast<unsigned>(std::atoi(argv[4]));
      y0 = static_cast<unsigned>(std::atoi(argv[5]));
      w = static_cast<unsigned>(std::atoi(argv[6]));
      h = static_cast<unsigned>(std::atoi(argv[7]));
    }
    unsigned long differ = 0;
    for (unsigned y = y0; y < y0 + h && y < a.h; ++y) {
      for (unsigned x = x0; x < x0 + w && x < a.w; ++x) {
        const size_t i = (static_cast<size_t>(y) * a.w + x) * 3;
        differ += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
      }
    }
    std::printf("differ %lu\n", differ);
    return 0;
  }
  return 2;
}

int RunInked(Display* display, int argc, char** argv) {
  if (argc < 7) return 2;
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const unsigned w = static_cast<unsigned>(std::atoi(argv[5])), h = static_cast<unsigned>(std::atoi(argv[6]));
  XImage* image = XGetImage(display, window, std::atoi(argv[3]), std::atoi(argv[4]), w, h, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "host_x_probe: cannot read the window's pixels\n");
    return 1;
  }
  const unsigned long ground = XGetPixel(image, 0, 0);
  unsigned long inked = 0;
  for (unsigned j = 0; j < h; ++j) {
    for (unsigned i = 0; i < w; ++i) inked += XGetPixel(image, static_cast<int>(i), static_cast<int>(j)) != ground;
  }
  XDestroyImage(image);
  std::printf("inked %lu\n", inked);
  return 0;
}

int RunClose(Display* display, const char* target) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(target, nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: host_x_probe window WxH | inputonly WxH | shot TARGET X Y W H [OUT.png] | clear TARGET\n"
                 "       | inked TARGET X Y W H | close TARGET\n"
                 "       | png-size FILE | png-lit FILE [X Y W H] | png-equal A B\n");
    return 2;
  }
  if (std::strncmp(argv[1], "png-", 4) == 0) return RunPng(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "host_x_probe: no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const std::string command = argv[1];
  int rc = 2;
  if (command == "window" || command == "inputonly") {
    rc = RunWindow(display, argv[2], command == "inputonly");
  } else if (command == "shot") {
    rc = RunShot(display, argc, argv);
  } else if (command == "clear") {
    const std::string target = argv[2];
    XClearWindow(display, target == "root" ? DefaultRootWindow(display) : std::strtoul(target.c_str(), nullptr, 0));
    XSync(display, False);
    rc = 0;
  } else if (command == "inked") {
    rc = RunInked(display, argc, argv);
  } else if (command == "close") {
    rc = RunClose(display, argv[2]);
  }
  XCloseDisplay(display);
  return rc;
}
