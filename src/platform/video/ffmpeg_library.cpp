/*
 * Opens the three FFmpeg libraries with dlopen and fills a table of function pointers from them,
 * once per process. Load keeps the first error it meets, and OpenFfmpeg gives every caller the
 * same table or the same error.
 */
#include "platform/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace lv {
namespace {

// Two levels, so that the version macro is expanded to its number before # turns it into text.
#define LV_STRINGIFY_(x) #x
#define LV_STRINGIFY(x) LV_STRINGIFY_(x)

struct Loaded {
  FfmpegLibrary library;
  std::string error;  // empty once loaded
};

void* OpenOne(const char* soname, const char* package, std::string& error) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error.empty()) {
    error = std::string("cannot load ") + soname + " for --video; install Debian's " + package;
  }
  return handle;
}

Loaded Load() {
  Loaded out;
  void* avutil = OpenOne("libavutil.so." LV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                         "libavutil" LV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), out.error);
  void* avcodec = OpenOne("libavcodec.so." LV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                          "libavcodec" LV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), out.error);
  void* avformat = OpenOne("libavformat.so." LV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                           "libavformat" LV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), out.error);
  // Stops before dlsym: a null handle there can mean a search of the whole program rather than an
  // error.
  if (!out.error.empty()) return out;
#define LV_FFMPEG_RESOLVE(lib, name)                                                   \
  out.library.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));          \
  if (out.library.name == nullptr && out.error.empty()) {                              \
    out.error = std::string("FFmpeg's ") + #lib + " has no " + #name + " for --video"; \
  }
  LV_FFMPEG_FUNCTIONS(LV_FFMPEG_RESOLVE)
#undef LV_FFMPEG_RESOLVE
  return out;
}

}  // namespace

const FfmpegLibrary* OpenFfmpeg(std::string* error) {
  // Loaded at most once; the handles stay open until the process ends.
  static std::once_flag once;
  static Loaded loaded;
  // A failure is remembered too, so a library installed later is not noticed until the next run.
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace lv
