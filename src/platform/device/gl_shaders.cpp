#include "platform/device/gl_shaders.h"

#include <vector>

namespace lv::gfx {
namespace {

constexpr const char* kDesktopPrefix = "#version 330 core\n";
constexpr const char* kEsPrefix = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

// Pixel centres at integer coordinates: the half-pixel offset puts pixel x
// at window coordinate x + 0.5. Rows are not flipped, so that row 0 of the
// picture is row 0 of the colour buffer and glReadPixels hands the rows out
// top-down. rhw 0 or not finite is drawn as w = 1; the position goes back to
// (x w, y w, 0, w) so that GL interpolates colour and texture coordinates
// perspective-correct, as the rasteriser does with its q = rhw plane.
// Depth plays no part: there is no depth test.
constexpr const char* kDrawVertex = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec2 texCoord;
uniform vec2 viewScale;
uniform int alphaFromDiffuse;
out vec4 colour;
out vec2 uv;
void main() {
  float rhw = position.w;
  float w = (abs(rhw) > 0.0 && abs(rhw) <= 3.402823e38) ? 1.0 / rhw : 1.0;
  vec2 ndc = (position.xy + 0.5) * viewScale - 1.0;
  // z = 2e-5 - w puts GL's near clip plane (z >= -w) at w = 1e-5, where the
  // rasteriser clips.
  gl_Position = vec4(ndc * w, 2.0e-5 - w, w);
  colour = diffuse;
  if (alphaFromDiffuse == 0) colour.a = 255.0;
  uv = texCoord;
}
)";

// The rasteriser's per-pixel arithmetic, in integers where it uses them:
// the colour rounded to nearest even and clamped; the texel position in
// 1/256 texel, floor(u * width * 256 - 128), wrapped; bilinear weights of
// 8 bits and Lerp8's rounding; modulation by Mul255. The channels stay in
// the order of the XRGB word's bytes (B, G, R, A) from the vertex to the
// colour buffer, so the buffer reads back as the surfaces' own pixels.
// Blending is GL's own on 8-bit channels: it rounds the sum once where the
// rasteriser rounds each product, at most one level apart.
constexpr const char* kDrawFragment = R"(
in vec4 colour;
in vec2 uv;
uniform int textured;
uniform ivec2 textureSize;
uniform sampler2D source;
out vec4 fragColour;
ivec4 Lerp8(ivec4 a, ivec4 b, int f) { return (a * (256 - f) + b * f + 128) >> 8; }
ivec4 Mul255(ivec4 x, ivec4 y) { ivec4 p = x * y + 128; return (p + (p >> 8)) >> 8; }
int Wrap(int t, int period) {
  if (t < 0) t += period * ((-t) / period + 1);
  return t - (t / period) * period;
}
ivec4 Texel(ivec2 at) {
  ivec4 t = ivec4(texelFetch(source, at, 0) * 255.0 + 0.5);
  t.a = 255;
  return t;
}
void main() {
  ivec4 d = clamp(ivec4(roundEven(colour)), 0, 255);
  ivec4 s = d;
  if (textured != 0) {
    ivec2 period = textureSize * 256;
    vec2 at = clamp(uv * vec2(period) - 128.0, -1.0e9, 1.0e9);
    ivec2 t = ivec2(floor(at));
    t = ivec2(Wrap(t.x, period.x), Wrap(t.y, period.y));
    ivec2 i0 = t >> 8;
    ivec2 f = t & 255;
    ivec2 i1 = i0 + 1;
    if (i1.x == textureSize.x) i1.x = 0;
    if (i1.y == textureSize.y) i1.y = 0;
    ivec4 h0 = Lerp8(Texel(ivec2(i0.x, i0.y)), Texel(ivec2(i1.x, i0.y)), f.x);
    ivec4 h1 = Lerp8(Texel(ivec2(i0.x, i1.y)), Texel(ivec2(i1.x, i1.y)), f.x);
    s = Mul255(Lerp8(h0, h1, f.y), d);
  }
  fragColour = vec4(s) / 255.0;
}
)";

// One triangle over the viewport; each window pixel takes the colour
// buffer's pixel of its row counted from the top, channels back in R, G, B.
constexpr const char* kPresentVertex = R"(
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

constexpr const char* kPresentFragment = R"(
uniform ivec2 origin;
uniform int height;
uniform sampler2D source;
out vec4 fragColour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) - origin;
  vec4 c = texelFetch(source, ivec2(p.x, height - 1 - p.y), 0);
  fragColour = vec4(c.b, c.g, c.r, 1.0);
}
)";

GLuint Compile(const GlFunctions& gl, GLenum kind, bool es, const char* body, std::string* error) {
  const GLuint shader = gl.CreateShader(kind);
  const char* parts[2] = {es ? kEsPrefix : kDesktopPrefix, body};
  gl.ShaderSource(shader, 2, parts, nullptr);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint length = 0;
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  *error = std::string("a GL shader did not compile: ") + log.data();
  gl.DeleteShader(shader);
  return 0;
}

GLuint Link(const GlFunctions& gl, bool es, const char* vertex, const char* fragment, std::string* error) {
  const GLuint vs = Compile(gl, GL_VERTEX_SHADER, es, vertex, error);
  if (vs == 0) return 0;
  const GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, es, fragment, error);
  if (fs == 0) {
    gl.DeleteShader(vs);
    return 0;
  }
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  GLint length = 0;
  gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  gl.GetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  *error = std::string("a GL program did not link: ") + log.data();
  gl.DeleteProgram(program);
  return 0;
}

}  // namespace

bool BuildDrawProgram(const GlFunctions& gl, bool es, DrawProgram& out, std::string* error) {
  out.program = Link(gl, es, kDrawVertex, kDrawFragment, error);
  if (out.program == 0) return false;
  out.viewScale = gl.GetUniformLocation(out.program, "viewScale");
  out.textured = gl.GetUniformLocation(out.program, "textured");
  out.alphaFromDiffuse = gl.GetUniformLocation(out.program, "alphaFromDiffuse");
  out.textureSize = gl.GetUniformLocation(out.program, "textureSize");
  out.texture = gl.GetUniformLocation(out.program, "source");
  return true;
}

bool BuildPresentProgram(const GlFunctions& gl, bool es, PresentProgram& out, std::string* error) {
  out.program = Link(gl, es, kPresentVertex, kPresentFragment, error);
  if (out.program == 0) return false;
  out.origin = gl.GetUniformLocation(out.program, "origin");
  out.height = gl.GetUniformLocation(out.program, "height");
  out.source = gl.GetUniformLocation(out.program, "source");
  return true;
}

}  // namespace lv::gfx
