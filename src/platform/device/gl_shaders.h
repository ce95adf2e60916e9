// The GL device's programs: the one that draws pre-transformed vertices the
// way our rasteriser does, and the one that presents the off-screen colour
// buffer into a window surface.
#pragma once

#include <string>

#include "platform/device/gl_library.h"

namespace lv::gfx {

// Vertex attribute locations of the drawing program.
inline constexpr GLuint kAttribPosition = 0;  // x, y, z, rhw
inline constexpr GLuint kAttribDiffuse = 1;   // the ARGB word's bytes B, G, R, A as 0..255
inline constexpr GLuint kAttribTexCoord = 2;  // u, v

struct DrawProgram {
  GLuint program = 0;
  GLint viewScale = -1;        // vec2: 2 / width, 2 / height
  GLint textured = -1;         // int: 0 or 1
  GLint alphaFromDiffuse = -1; // int: 0 or 1
  GLint textureSize = -1;      // ivec2
  GLint texture = -1;          // sampler unit
};

struct PresentProgram {
  GLuint program = 0;
  GLint origin = -1;  // ivec2: the window-surface pixel of the region's bottom-left
  GLint height = -1;  // int: rows of the region
  GLint source = -1;  // sampler unit
};

// Compiled and linked for OpenGL 3.3 core or OpenGL ES 3.0; false with
// *error holding the compiler's log.
bool BuildDrawProgram(const GlFunctions& gl, bool es, DrawProgram& out, std::string* error);
bool BuildPresentProgram(const GlFunctions& gl, bool es, PresentProgram& out, std::string* error);

}  // namespace lv::gfx
