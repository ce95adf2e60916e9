// An EGL display, config and context for the GL device: OpenGL 3.3 core
// where the display offers it, else OpenGL ES 3.0, with its entry points.
// Headless on Mesa's surfaceless platform (or a pbuffer); for a window on
// the X11 platform of the window's own connection, with a window surface of
// the window's visual when EGL has a config for it.
#pragma once

#include <memory>
#include <string>

#include "platform/device/gl_library.h"
#include "platform/window.h"

namespace lv::gfx {

enum class GlApi { Any, DesktopGl, Es };

// LUMIVANTA_GL_API: "gles" (or "es") forces OpenGL ES, "gl" desktop GL;
// anything else tries desktop GL first.
GlApi GlApiFromEnvironment();

class GlContext {
 public:
  // A context current on this thread, or null with *error saying which step
  // failed. With a window's handles, a window surface is tried; without
  // one (or when EGL has no config of the window's visual) the context
  // draws off-screen only.
  static std::unique_ptr<GlContext> Create(const NativeWindow& window, GlApi api, std::string* error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  const GlFunctions& Gl() const { return gl_; }
  bool Es() const { return es_; }
  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  const std::string& Renderer() const { return renderer_; }
  bool HasWindowSurface() const { return windowSurface_ != EGL_NO_SURFACE; }
  // The window surface's size; 0 x 0 without one.
  void WindowSize(int32_t& width, int32_t& height) const;
  void SwapBuffers();

 private:
  GlContext() = default;
  bool Init(const NativeWindow& window, GlApi api, std::string* error);
  bool MakeContext(GlApi api, const NativeWindow* window, std::string* error);

  const EglFunctions* egl_ = nullptr;
  GlFunctions gl_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface windowSurface_ = EGL_NO_SURFACE;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  bool es_ = false;
  std::string renderer_;
};

// Whether a renderer's name is one of Mesa's CPU rasterisers.
bool IsSoftwareRenderer(const std::string& renderer);

}  // namespace lv::gfx
