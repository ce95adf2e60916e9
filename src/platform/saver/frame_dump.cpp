/*
 * Passes pictures on to a wrapped window and saves one of them as a PNG file, with number and path
 * taken from the environment.
 */
#include "platform/saver/frame_dump.h"

#include <cstdio>
#include <cstdlib>

#include "platform/device/png_file.h"

namespace lv {

void FrameDumpWindow::ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  // Counting starts at 1, and a null picture uses up a number too.
  if (++shown_ == frame_ && pixels != nullptr) {
    std::string error;
    if (!WritePng(path_, pixels, pitch, width, height, &error)) {
      std::fprintf(stderr, "lumivanta: cannot write frame %llu to %s: %s\n", static_cast<unsigned long long>(frame_),
                   path_.c_str(), error.c_str());
    }
  }
  inner_.ShowPixels(pixels, pitch, width, height);
}

std::unique_ptr<FrameDumpWindow> FrameDumpFromEnvironment(HostWindow& inner) {
  const char* text = std::getenv("LUMIVANTA_DUMP_FRAME");
  if (text == nullptr) return nullptr;
  char* end = nullptr;
  const unsigned long long frame = std::strtoull(text, &end, 10);
  // "3:a.png" saves the third picture to a.png; "3", "3:" and "0:a.png" yield no wrapper.
  if (end == text || *end != ':' || end[1] == '\0' || frame == 0) return nullptr;
  return std::make_unique<FrameDumpWindow>(inner, frame, std::string(end + 1));
}

}  // namespace lv
