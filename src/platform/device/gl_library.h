// OpenGL through EGL, opened at run time: libEGL.so.1 is loaded with dlopen
// and every GL entry point comes from eglGetProcAddress, so the program
// starts and draws in software where no EGL is installed.
#pragma once

// Two lists of entry points, one row per function, are the single source for both the pointer
// tables declared here and the code in gl_library.cpp that fills them, so the two cannot drift
// apart. The calls have a fixed order: LoadEgl gives the process-wide EGL table, its pointers are
// used to make a context and make it current, and LoadGl then fills a GL table that the caller
// owns. Drawing code calls GL through that table's members instead of linked functions.
#define EGL_EGL_PROTOTYPES 0
// Both switches must be set before the Khronos headers are first included, since those default
// them to 1. At 0 the headers still give the types, constants and PFN pointer types but declare no
// functions, so a direct call such as glClear() fails to compile instead of making the program
// need the library at link time.
#define GL_GLES_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string>

namespace lv::gfx {

// Each row is X(pointer type, member, exported symbol), and the macro passed as X decides what it
// becomes. The first row turns into the member "PFNEGLGETERRORPROC GetError = nullptr;" through
// LV_GL_MEMBER, and into a dlsym of "eglGetError" stored in that member through LV_EGL_RESOLVE.
// Every row is required: one symbol that libEGL.so.1 does not export makes LoadEgl return null,
// and with it no GL device can be made. An optional extension function therefore does not belong
// here.
#define LV_EGL_FUNCTIONS(X)                                                    \
  X(PFNEGLGETERRORPROC, GetError, eglGetError)                                 \
  X(PFNEGLGETPROCADDRESSPROC, GetProcAddress, eglGetProcAddress)               \
  X(PFNEGLQUERYSTRINGPROC, QueryString, eglQueryString)                        \
  X(PFNEGLGETDISPLAYPROC, GetDisplay, eglGetDisplay)                           \
  X(PFNEGLINITIALIZEPROC, Initialize, eglInitialize)                           \
  X(PFNEGLTERMINATEPROC, Terminate, eglTerminate)                              \
  X(PFNEGLBINDAPIPROC, BindAPI, eglBindAPI)                                    \
  X(PFNEGLCHOOSECONFIGPROC, ChooseConfig, eglChooseConfig)                     \
  X(PFNEGLGETCONFIGATTRIBPROC, GetConfigAttrib, eglGetConfigAttrib)            \
  X(PFNEGLCREATECONTEXTPROC, CreateContext, eglCreateContext)                  \
  X(PFNEGLDESTROYCONTEXTPROC, DestroyContext, eglDestroyContext)               \
  X(PFNEGLCREATEPBUFFERSURFACEPROC, CreatePbufferSurface, eglCreatePbufferSurface) \
  X(PFNEGLCREATEWINDOWSURFACEPROC, CreateWindowSurface, eglCreateWindowSurface) \
  X(PFNEGLDESTROYSURFACEPROC, DestroySurface, eglDestroySurface)               \
  X(PFNEGLQUERYSURFACEPROC, QuerySurface, eglQuerySurface)                     \
  X(PFNEGLMAKECURRENTPROC, MakeCurrent, eglMakeCurrent)                        \
  X(PFNEGLSWAPBUFFERSPROC, SwapBuffers, eglSwapBuffers)                        \
  X(PFNEGLSWAPINTERVALPROC, SwapInterval, eglSwapInterval)                     \
  X(PFNEGLRELEASETHREADPROC, ReleaseThread, eglReleaseThread)

// Rows have the same form as in the EGL list, but are looked up with eglGetProcAddress. One table
// serves desktop GL and OpenGL ES contexts alike, and the pointer types come from the ES 3 header,
// so a new row must name a function that both OpenGL 3.3 core and ES 3.0 have; glMapBuffer, for
// one, is not in ES 3.0. The lookup alone may not catch a mistake, because eglGetProcAddress can
// return a non-null pointer for a function the current context does not support.
#define LV_GL_FUNCTIONS(X)                                                     \
  X(PFNGLGETERRORPROC, GetError, glGetError)                                   \
  X(PFNGLGETSTRINGPROC, GetString, glGetString)                                \
  X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                          \
  X(PFNGLENABLEPROC, Enable, glEnable)                                         \
  X(PFNGLDISABLEPROC, Disable, glDisable)                                      \
  X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                   \
  X(PFNGLCOLORMASKPROC, ColorMask, glColorMask)                                \
  X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                             \
  X(PFNGLCLEARPROC, Clear, glClear)                                            \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, glBlendFuncSeparate)        \
  X(PFNGLFINISHPROC, Finish, glFinish)                                         \
  X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                          \
  X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                             \
  X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                          \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                 \
  X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                          \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                    \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                    \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                             \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, glGenFramebuffers)              \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, glDeleteFramebuffers)     \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, glBindFramebuffer)              \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, glFramebufferTexture2D) \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, glCheckFramebufferStatus) \
  X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                    \
  X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                             \
  X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                             \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                    \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)              \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)              \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)  \
  X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                             \
  X(PFNGLDRAWELEMENTSPROC, DrawElements, glDrawElements)                       \
  X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                       \
  X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                    \
  X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                          \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)           \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                    \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                    \
  X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                       \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)     \
  X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                          \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)        \
  X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)     \
  X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                \
  X(PFNGLUNIFORM2IPROC, Uniform2i, glUniform2i)                                \
  X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)

// Serves both lists, whose rows have the same three parts; the symbol name is not needed for a
// member. The null default gives a table that has not been filled a known state. The macro is
// undefined after the structs, while the lists stay defined because gl_library.cpp expands them
// again.
#define LV_GL_MEMBER(type, member, name) type member = nullptr;

// One instance exists per process, inside LoadEgl, and callers share it through a const pointer
// that stays valid until the program exits.
struct EglFunctions {
  LV_EGL_FUNCTIONS(LV_GL_MEMBER)
};

// GlContext holds its own copy by value, and the GL device keeps a reference to that copy, so the
// context has to outlive the device. Until LoadGl has returned true some members may be null, and
// calling one of those crashes.
struct GlFunctions {
  LV_GL_FUNCTIONS(LV_GL_MEMBER)
};

#undef LV_GL_MEMBER

// The EGL entry points of the process's libEGL, loaded once; null with
// *error saying what to install when there is none. The library stays
// loaded for the rest of the process.
const EglFunctions* LoadEgl(std::string* error);

// Every GL entry point, through eglGetProcAddress; false (with *error
// naming the first missing one) when any is missing. Call with a context
// current.
bool LoadGl(const EglFunctions& egl, GlFunctions& gl, std::string* error);

// Whether the space-separated extension list holds name.
bool HasExtension(const char* list, const char* name);

}  // namespace lv::gfx
