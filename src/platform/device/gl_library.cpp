/*
 * Expands the header's two lists with resolving macros to fill the function tables: the EGL one
 * once per process, by dlsym, and a GL one per call, through the first's GetProcAddress. Failure
 * comes back as a null or false result with a text. HasExtension is a stateless search beside
 * them.
 */
#include "platform/device/gl_library.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace lv::gfx {
namespace {

struct LoadedEgl {
  EglFunctions egl;
  std::string error;  // empty once loaded
};

LoadedEgl Load() {
  LoadedEgl out;
  void* handle = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    out.error = "cannot load libEGL.so.1 for the GL device; install Debian's libegl1 and libegl-mesa0";
    return out;
  }
// A missing symbol does not stop the expansion, but only the first is reported; any error makes
// LoadEgl withhold the whole table.
#define LV_EGL_RESOLVE(type, member, name)                                   \
  out.egl.member = reinterpret_cast<type>(dlsym(handle, #name));             \
  if (out.egl.member == nullptr && out.error.empty()) {                      \
    out.error = std::string("libEGL.so.1 has no ") + #name + " for the GL device"; \
  }
  LV_EGL_FUNCTIONS(LV_EGL_RESOLVE)
#undef LV_EGL_RESOLVE
  return out;
}

}  // namespace

const EglFunctions* LoadEgl(std::string* error) {
  static std::once_flag once;
  static LoadedEgl loaded;
  // Concurrent first callers wait here for one result. A failure is kept too, so later calls
  // repeat its text without another dlopen.
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.error.empty()) {
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }
  return &loaded.egl;
}

bool LoadGl(const EglFunctions& egl, GlFunctions& gl, std::string* error) {
// Returning mid-list leaves the rows before the missing one filled, so after false the table must
// not be used.
#define LV_GL_RESOLVE(type, member, name)                                     \
  gl.member = reinterpret_cast<type>(egl.GetProcAddress(#name));              \
  if (gl.member == nullptr) {                                                 \
    if (error != nullptr) *error = std::string("the GL library has no ") + #name; \
    return false;                                                             \
  }
  LV_GL_FUNCTIONS(LV_GL_RESOLVE)
#undef LV_GL_RESOLVE
  return true;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr || name == nullptr) return false;
  const size_t n = std::strlen(name);
  if (n == 0) return false;
  // A substring is not enough: for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image" the first
  // hit is followed by '_' and skipped, the second ends the list and matches.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace lv::gfx
