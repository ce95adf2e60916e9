/*
 * Builds an EGL context current on the calling thread, into a window when its handles allow it and
 * off-screen otherwise. Init picks and initialises a display, MakeContext chooses config, context
 * and window surface on it, and the GL entry points are loaded once the context is current. The
 * handles double as progress marks: display_, context_ and windowSurface_ go back to their EGL_NO_
 * values when a step is undone, and the later steps and the destructor decide by them.
 */
#include "platform/device/gl_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lv::gfx {
namespace {

constexpr EGLint kOpenGlEs3Bit = 0x0040;  // EGL_OPENGL_ES3_BIT(_KHR)

// Reading the EGL error also resets it, so call this right after the failing call, before any
// other EGL call. An eglInitialize that fails with 0x3001 gives "eglInitialize failed (EGL error
// 0x3001)".
std::string EglError(const EglFunctions& egl, const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(egl.GetError()));
  return std::string(step) + " failed (EGL error " + code + ")";
}

}  // namespace

// The match is exact and case-sensitive: "GL" or an empty value counts as Any.
GlApi GlApiFromEnvironment() {
  const char* value = std::getenv("LUMIVANTA_GL_API");
  if (value == nullptr) return GlApi::Any;
  if (std::strcmp(value, "gles") == 0 || std::strcmp(value, "es") == 0) return GlApi::Es;
  if (std::strcmp(value, "gl") == 0) return GlApi::DesktopGl;
  return GlApi::Any;
}

bool IsSoftwareRenderer(const std::string& renderer) {
  // Searched for as substrings, since the driver adds details: "llvmpipe (LLVM 15.0.6, 256 bits)"
  // matches the first name.
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer.find(name) != std::string::npos) return true;
  }
  return false;
}

std::unique_ptr<GlContext> GlContext::Create(const NativeWindow& window, GlApi api, std::string* error) {
  // The constructor is private, so std::make_unique cannot be used. When Init fails, the
  // destructor run on return frees whatever it had already made.
  std::unique_ptr<GlContext> context(new GlContext());
  // Init writes through its error pointer without a null check, so it gets a local string, and the
  // caller's may be null.
  std::string why;
  if (!context->Init(window, api, &why)) {
    if (error != nullptr) *error = why;
    return nullptr;
  }
  return context;
}

bool GlContext::Init(const NativeWindow& window, GlApi api, std::string* error) {
  egl_ = LoadEgl(error);
  if (egl_ == nullptr) return false;
  const EglFunctions& egl = *egl_;
  const char* clientExtensions = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // The core entry point is looked up first, then the extension's name for the same call.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.GetProcAddress("eglGetPlatformDisplay"));
  if (getPlatformDisplay == nullptr) {
    getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.GetProcAddress("eglGetPlatformDisplayEXT"));
  }

  // A window's own connection first, so that the context can present into it.
  const bool platform =
      window.wayland ? HasExtension(clientExtensions, "EGL_KHR_platform_wayland") ||
                           HasExtension(clientExtensions, "EGL_EXT_platform_wayland")
                     : HasExtension(clientExtensions, "EGL_KHR_platform_x11") ||
                           HasExtension(clientExtensions, "EGL_EXT_platform_x11");
  if (window.display != nullptr && window.window != 0 && platform && getPlatformDisplay != nullptr) {
    display_ = getPlatformDisplay(window.wayland ? EGL_PLATFORM_WAYLAND_KHR : EGL_PLATFORM_X11_KHR, window.display,
                                  nullptr);
    if (display_ != EGL_NO_DISPLAY && egl.Initialize(display_, nullptr, nullptr)) {
      std::string windowError;
      if (MakeContext(api, &window, &windowError)) {
        if (egl.MakeCurrent(display_, windowSurface_, windowSurface_, context_)) {
          egl.SwapInterval(display_, 0);  // the loop paces the frames itself
        } else {
          // The context exists but cannot be made current with this surface. Both are dropped, so
          // that HasWindowSurface stays false and the test below sees a failure.
          egl.DestroySurface(display_, windowSurface_);
          windowSurface_ = EGL_NO_SURFACE;
          egl.DestroyContext(display_, context_);
          context_ = EGL_NO_CONTEXT;
        }
      }
      // Covers both a failed MakeContext and a failed MakeCurrent. Clearing display_ is what sends
      // control into the off-screen branch; the window's error text is discarded.
      if (context_ == EGL_NO_CONTEXT) {
        egl.Terminate(display_);
        display_ = EGL_NO_DISPLAY;
      }
    } else {
      display_ = EGL_NO_DISPLAY;
    }
  }

  if (display_ == EGL_NO_DISPLAY) {
    if (getPlatformDisplay != nullptr && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    } else {
      display_ = egl.GetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (display_ == EGL_NO_DISPLAY) {
      *error = "EGL has no display to draw on";
      return false;
    }
    if (!egl.Initialize(display_, nullptr, nullptr)) {
      *error = EglError(egl, "eglInitialize");
      // Cleared so that the destructor does not terminate a display that was never initialised.
      display_ = EGL_NO_DISPLAY;
      return false;
    }
    if (!MakeContext(api, nullptr, error)) return false;
    // This is a display extension, so it can be queried only after eglInitialize.
    const bool surfaceless = HasExtension(egl.QueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    if (!surfaceless) {
      // Without surfaceless contexts something must be bound to make the context current. One
      // pixel is enough, because the GL device draws into its own framebuffer object.
      const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      pbuffer_ = egl.CreatePbufferSurface(display_, config_, size);
      if (pbuffer_ == EGL_NO_SURFACE) {
        *error = EglError(egl, "eglCreatePbufferSurface");
        return false;
      }
    }
    if (!egl.MakeCurrent(display_, pbuffer_, pbuffer_, context_)) {
      *error = EglError(egl, "eglMakeCurrent");
      return false;
    }
  }

  // Needs the context made current above, as does the glGetString that follows.
  if (!LoadGl(egl, gl_, error)) return false;
  const GLubyte* renderer = gl_.GetString(GL_RENDERER);
  renderer_ = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "unknown renderer";
  return true;
}

// Tries desktop GL, then ES, skipping the one that api rules out. On success config_, context_,
// es_ and, for a window, windowSurface_ are set; on failure context_ and windowSurface_ are left
// empty, and *error tells of the last attempt that recorded a reason.
bool GlContext::MakeContext(GlApi api, const NativeWindow* window, std::string* error) {
  const EglFunctions& egl = *egl_;
  const bool forWindow = window != nullptr;
  const unsigned long visualId = forWindow ? window->visualId : 0;
  *error = "EGL offers neither OpenGL 3.3 core nor OpenGL ES 3.0";
  for (const bool es : {false, true}) {
    if ((api == GlApi::Es && !es) || (api == GlApi::DesktopGl && es)) continue;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, forWindow ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE, es ? kOpenGlEs3Bit : EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!egl.ChooseConfig(display_, attributes, configs, 64, &count) || count <= 0) continue;
    // Reset on each pass, so that a config found for desktop GL is not taken for ES.
    config_ = nullptr;
    for (EGLint i = 0; i < count && config_ == nullptr; ++i) {
      EGLint visual = 0;
      // Wayland windows have no visual: any config of the display will do.
      if (!forWindow || window->wayland ||
          (egl.GetConfigAttrib(display_, configs[i], EGL_NATIVE_VISUAL_ID, &visual) &&
           static_cast<unsigned long>(visual) == visualId)) {
        config_ = configs[i];
      }
    }
    if (config_ == nullptr) {
      *error = "EGL has no config for the window's visual";
      continue;
    }
    // eglCreateContext makes a context of the API currently bound on this thread, so this has to
    // come first.
    if (!egl.BindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) continue;
    const EGLint desktop[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The minor version defaults to 0, so this asks for ES 3.0.
    const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    context_ = egl.CreateContext(display_, config_, EGL_NO_CONTEXT, es ? embedded : desktop);
    if (context_ == EGL_NO_CONTEXT) {
      *error = EglError(egl, es ? "creating an OpenGL ES 3.0 context" : "creating an OpenGL 3.3 core context");
      continue;
    }
    if (forWindow) {
      windowSurface_ = egl.CreateWindowSurface(display_, config_, static_cast<EGLNativeWindowType>(window->window), nullptr);
      if (windowSurface_ == EGL_NO_SURFACE) {
        *error = EglError(egl, "eglCreateWindowSurface");
        // The next pass creates its own context, and Init reads a remaining context_ as success.
        egl.DestroyContext(display_, context_);
        context_ = EGL_NO_CONTEXT;
        continue;
      }
    }
    es_ = es;
    return true;
  }
  return false;
}

GlContext::~GlContext() {
  if (egl_ == nullptr || display_ == EGL_NO_DISPLAY) return;
  const EglFunctions& egl = *egl_;
  // Unbinds first: EGL puts off destroying a context or surface while it is current.
  egl.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (windowSurface_ != EGL_NO_SURFACE) egl.DestroySurface(display_, windowSurface_);
  if (pbuffer_ != EGL_NO_SURFACE) egl.DestroySurface(display_, pbuffer_);
  if (context_ != EGL_NO_CONTEXT) egl.DestroyContext(display_, context_);
  egl.Terminate(display_);
  egl.ReleaseThread();
}

void GlContext::WindowSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (windowSurface_ == EGL_NO_SURFACE) return;
  // Zeros stay in place if a query fails, which callers see as an empty surface.
  EGLint w = 0, h = 0;
  egl_->QuerySurface(display_, windowSurface_, EGL_WIDTH, &w);
  egl_->QuerySurface(display_, windowSurface_, EGL_HEIGHT, &h);
  width = w;
  height = h;
}

void GlContext::SwapBuffers() {
  // Does nothing for an off-screen context, which has no window surface to show.
  if (windowSurface_ != EGL_NO_SURFACE) egl_->SwapBuffers(display_, windowSurface_);
}

}  // namespace lv::gfx
