// The GL back-end. One context per driver, made with the device (the
// window is known by then); every GL object is made there or at a
// texture's first bind, none per frame. Vertices and indices stream through
// one buffer each, orphaned before every draw.
//
// Where GL and our rasteriser differ in principle:
// - Fill rule: GL samples at pixel centres in floating point (llvmpipe
//   snaps to 1/256 pixel as well, hardware to its own sub-pixel grid), and
//   its tie rule for an edge through a pixel centre is the top-left rule in
//   GL's window coordinates, whose y runs up: since our rows are not
//   flipped, an edge exactly through a centre may give that pixel to the
//   other triangle than the rasteriser does. Sprite quads are covered
//   whole either way; only their outline pixels can differ.
// - Clipping: the vertex shader moves GL's near plane to w = 1e-5, where
//   the rasteriser clips (at w = 0 the water's strips that pass behind the
//   eye smear across the screen through rounding at infinity). GL then
//   clips at the view's edges in homogeneous coordinates, the rasteriser
//   at its guard band after projecting again, so the corners of a clipped
//   triangle round differently.
// - Interpolation: GL interpolates in float from its own set-up; the
//   rasteriser evaluates planes of its own. Colours and texel weights may
//   round the other way by one level.
// - Blending: GL rounds the blended sum once, the rasteriser each product.
#include "platform/device/gl_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/device/device_states.h"
#include "platform/device/gl_shaders.h"
#include "platform/device/software_driver.h"

namespace lv::gfx {
namespace {

GLenum ToGlBlend(uint32_t value) {
  switch (ToBlendFactor(value)) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::One:
      break;
  }
  return GL_ONE;
}

void ShowMemory(Window& window, const Surface& source, int32_t width, int32_t height) {
  if (!HasPixels(source)) return;
  width = std::min(width, source.width);
  height = std::min(height, source.height);
  if (width <= 0 || height <= 0) return;
  window.ShowPixels(source.pixels.data(), source.width, width, height);
}

// The GL objects of one driver; its context is current on the thread that
// drives the device.
struct GlState {
  std::unique_ptr<GlContext> context;
  DrawProgram draw;
  PresentProgram present;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLuint framebuffer = 0;
  GLuint colour = 0;  // the framebuffer's texture
  // The render surface: its memory takes the frames read back, which the
  // device draws nowhere else.
  Surface* target = nullptr;
  std::vector<std::pair<const Surface*, GLuint>> textures;
  std::vector<uint16_t> kept;      // indices of the triangles a draw keeps, when it drops some
};

class GlDevice final : public Device {
 public:
  explicit GlDevice(GlState& gl) : s_(gl), gl_(gl.context->Gl()) {}

  void SetRenderState(RenderState state, uint32_t value) override {
    switch (state) {
      case RenderState::AlphaBlendEnable:
        blendEnable_ = value != 0;
        break;
      case RenderState::SrcBlend:
        src_ = ToGlBlend(value);
        break;
      case RenderState::DestBlend:
        dst_ = ToGlBlend(value);
        break;
      case RenderState::DitherEnable:
        break;
    }
  }

  // Filtering is always bilinear, in the shader.
  void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override {
    stageAlpha_.Set(stage, state, value);
  }

  void BeginScene() override {}
  void EndScene() override {}

  void SetTexture(uint32_t stage, const Surface* texture) override {
    if (stage != 0) return;
    texture_ = texture != nullptr && HasPixels(*texture) ? texture : nullptr;
    textureName_ = texture_ != nullptr ? TextureOf(*texture_) : 0;
    if (textureName_ == 0) texture_ = nullptr;
  }

  void DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                     uint32_t vertexCount) override {
    if (vertexFormat != kScreenVertexFormat || vertices == nullptr) return;
    Draw(type, vertices, vertexCount, nullptr, vertexCount);
  }

  void DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) override {
    if (vertexFormat != kScreenVertexFormat || vertices == nullptr || indices == nullptr) return;
    Draw(type, vertices, vertexCount, indices, indexCount);
  }

 private:
  // Textures keep their pixels as they are at the first bind.
  GLuint TextureOf(const Surface& texture) {
    for (const auto& [surface, name] : s_.textures) {
      if (surface == &texture) return name;
    }
    GLuint name = 0;
    gl_.GenTextures(1, &name);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, name);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture.pixels.data());
    s_.textures.emplace_back(&texture, name);
    return name;
  }

  static bool Finite(const ScreenVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

  // The triangles the rasteriser would drop (a corner with a position that
  // is not finite, an index past the vertices) are left out: then the call
  // goes as a list of the triangles kept.
  bool NeedsFilter(const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count) const {
    for (uint32_t i = 0; i < vertexCount; ++i) {
      if (!Finite(vertices[i])) return true;
    }
    if (indices != nullptr) {
      for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] >= vertexCount) return true;
      }
    }
    return false;
  }

  void Filter(PrimitiveType type, const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
              uint32_t count) {
    s_.kept.clear();
    const uint32_t triangles = type == PrimitiveType::TriangleList ? count / 3 : (count >= 3 ? count - 2 : 0);
    for (uint32_t t = 0; t < triangles; ++t) {
      const uint32_t first = type == PrimitiveType::TriangleList ? 3 * t : t;
      uint32_t corner[3];
      bool keep = true;
      for (uint32_t k = 0; k < 3; ++k) {
        corner[k] = indices != nullptr ? indices[first + k] : first + k;
        keep = keep && corner[k] < vertexCount && corner[k] <= 0xFFFFu && Finite(vertices[corner[k]]);
      }
      if (!keep) continue;
      for (const uint32_t c : corner) s_.kept.push_back(static_cast<uint16_t>(c));
    }
  }

  void Draw(PrimitiveType type, const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
            uint32_t count) {
    if (vertexCount == 0 || count < 3) return;
    if (type == PrimitiveType::TriangleList) count -= count % 3;
    GLenum mode = type == PrimitiveType::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP;
    if (NeedsFilter(vertices, vertexCount, indices, count)) {
      Filter(type, vertices, vertexCount, indices, count);
      if (s_.kept.empty()) return;
      indices = s_.kept.data();
      count = static_cast<uint32_t>(s_.kept.size());
      mode = GL_TRIANGLES;
    }
    if (indices == nullptr) vertexCount = std::min(vertexCount, count);
    ApplyState();
    gl_.BindBuffer(GL_ARRAY_BUFFER, s_.vertexBuffer);
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(vertexCount) * static_cast<GLsizeiptr>(sizeof(ScreenVertex));
    gl_.BufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices);
    if (indices == nullptr) {
      gl_.DrawArrays(mode, 0, static_cast<GLsizei>(count));
      return;
    }
    const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(uint16_t));
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, nullptr, GL_STREAM_DRAW);
    gl_.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, indices);
    gl_.DrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, nullptr);
  }

  void ApplyState() {
    if (blendEnable_) {
      gl_.Enable(GL_BLEND);
      gl_.BlendFuncSeparate(src_, dst_, GL_ZERO, GL_ONE);
    } else {
      gl_.Disable(GL_BLEND);
    }
    const DrawProgram& p = s_.draw;
    gl_.Uniform1i(p.alphaFromDiffuse, stageAlpha_.FromDiffuse() ? 1 : 0);
    gl_.Uniform1i(p.textured, texture_ != nullptr ? 1 : 0);
    if (texture_ != nullptr) {
      gl_.ActiveTexture(GL_TEXTURE0);
      gl_.BindTexture(GL_TEXTURE_2D, textureName_);
      gl_.Uniform2i(p.textureSize, texture_->width, texture_->height);
    }
  }

  GlState& s_;
  const GlFunctions& gl_;
  bool blendEnable_ = false;
  GLenum src_ = GL_ONE;
  GLenum dst_ = GL_ZERO;
  const Surface* texture_ = nullptr;
  GLuint textureName_ = 0;
  StageAlpha stageAlpha_;
};

class GlDriver final : public Driver {
 public:
  GlDriver(const GlDriverOptions& options, std::string* note) : options_(options), note_(note) {}
  ~GlDriver() override { Release(); }
  GlDriver(const GlDriver&) = delete;
  GlDriver& operator=(const GlDriver&) = delete;

  bool SetCooperativeLevel(Window& window) override {
    window_ = &window;
    return true;
  }

  std::unique_ptr<Surface> CreatePrimarySurface() override {
    return MakePrimarySurface(options_.screenWidth, options_.screenHeight);
  }

  bool GetSurfaceDesc(const Surface& surface, SurfaceDesc& desc) override {
    desc.width = surface.width;
    desc.height = surface.height;
    return true;
  }

  std::unique_ptr<Surface> CreateRenderSurface(int32_t width, int32_t height) override {
    if (!FitsSurfaceLimit(width, height)) return nullptr;
    return MakeMemorySurface(SurfaceKind::Render, TextureRole::None, width, height);
  }

  std::unique_ptr<Surface> CreateTexture(int32_t width, int32_t height, TextureRole role) override {
    if (!FitsSurfaceLimit(width, height)) return nullptr;
    return MakeMemorySurface(SurfaceKind::Texture, role, width, height);
  }

  bool QueryDirect3D() override { return true; }
  void ReleaseDirect3D() override {}

  std::unique_ptr<Device> CreateDevice(Surface& renderTarget) override {
    if (!HasPixels(renderTarget)) return nullptr;
    std::string error = "the GL device was told to fail";
    if (options_.failAt == FailPoint::CreateDevice || !Start(renderTarget, &error)) {
      Release();
      if (options_.fallBackToSoftware) return SoftwareInstead(renderTarget, error);
      std::fprintf(stderr, "lumivanta: the GL device cannot be made: %s\n", error.c_str());
      if (note_ != nullptr) *note_ = "gl failed (" + error + ")";
      return nullptr;
    }
    if (note_ != nullptr) {
      *note_ = "gl (" + state_.context->Renderer() + ", " +
                    (state_.context->Es() ? "OpenGL ES 3.0" : "OpenGL 3.3 core") +
                    (native_ ? ", into the window)" : ", read back)");
    }
    return std::make_unique<GlDevice>(state_);
  }

  void ColorFill(Surface& surface, uint32_t colour) override {
    if (software_) return software_->ColorFill(surface, colour);
    if (state_.context && &surface == state_.target) {
      const GlFunctions& gl = state_.context->Gl();
      gl.BindFramebuffer(GL_FRAMEBUFFER, state_.framebuffer);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // The buffer holds the word's bytes in order: B, G, R, then a zero.
      gl.ClearColor(static_cast<float>(colour & 255u) / 255.0f, static_cast<float>((colour >> 8) & 255u) / 255.0f,
                    static_cast<float>((colour >> 16) & 255u) / 255.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      return;
    }
    std::fill(surface.pixels.begin(), surface.pixels.end(), colour & 0x00FFFFFFu);
  }

  void Blt(Surface& primary, const ClientRect& dst, const Surface& source) override {
    if (software_) return software_->Blt(primary, dst, source);
    if (window_ == nullptr) return;
    Present(*window_, source, dst.right - dst.left, dst.bottom - dst.top);
  }

  void CopyToWindow(Window& window, const Surface& source, int32_t width, int32_t height) override {
    if (software_) return software_->CopyToWindow(window, source, width, height);
    Present(window, source, width, height);
  }

 private:
  // The surfaces are in memory either way, so a software device can draw
  // into the render surface made for GL.
  std::unique_ptr<Device> SoftwareInstead(Surface& renderTarget, const std::string& error) {
    SoftwareDriverOptions software = options_.software;
    software.screenWidth = options_.screenWidth;
    software.screenHeight = options_.screenHeight;
    software_ = CreateSoftwareDriverFactory(software)->CreateDriver();
    if (!software_ || (window_ != nullptr && !software_->SetCooperativeLevel(*window_))) return nullptr;
    if (note_ != nullptr) *note_ = "software (no GL: " + error + ")";
    return software_->CreateDevice(renderTarget);
  }

  bool Start(Surface& target, std::string* error) {
    Release();
    const NativeWindow native = window_ != nullptr && !options_.readBack ? window_->Native() : NativeWindow{};
    state_.context = GlContext::Create(native, options_.api, error);
    if (!state_.context) return false;
    native_ = state_.context->HasWindowSurface();
    const GlFunctions& gl = state_.context->Gl();
    const bool es = state_.context->Es();
    if (!BuildDrawProgram(gl, es, state_.draw, error)) return false;
    if (native_ && !BuildPresentProgram(gl, es, state_.present, error)) return false;

    gl.GenVertexArrays(1, &state_.vertexArray);
    gl.BindVertexArray(state_.vertexArray);
    gl.GenBuffers(1, &state_.vertexBuffer);
    gl.GenBuffers(1, &state_.indexBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, state_.vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, state_.indexBuffer);
    constexpr GLsizei kStride = sizeof(ScreenVertex);
    gl.EnableVertexAttribArray(kAttribPosition);
    gl.VertexAttribPointer(kAttribPosition, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
    gl.EnableVertexAttribArray(kAttribDiffuse);
    gl.VertexAttribPointer(kAttribDiffuse, 4, GL_UNSIGNED_BYTE, GL_FALSE, kStride, reinterpret_cast<const void*>(16));
    gl.EnableVertexAttribArray(kAttribTexCoord);
    gl.VertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(24));

    GLint largest = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (target.width > largest || target.height > largest) {
      *error = "the render surface of " + std::to_string(target.width) + "x" + std::to_string(target.height) +
               " is larger than GL's largest texture, " + std::to_string(largest) + " pixels a side";
      return false;
    }
    gl.GenTextures(1, &state_.colour);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, state_.colour);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width, target.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &state_.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, state_.framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, state_.colour, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      *error = "the off-screen colour buffer of " + std::to_string(target.width) + "x" +
               std::to_string(target.height) + " is not complete";
      return false;
    }
    gl.Viewport(0, 0, target.width, target.height);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    gl.UseProgram(state_.draw.program);
    gl.Uniform2f(state_.draw.viewScale, 2.0f / static_cast<float>(target.width), 2.0f / static_cast<float>(target.height));
    gl.Uniform1i(state_.draw.texture, 0);
    if (gl.GetError() != GL_NO_ERROR) {
      *error = "GL refused the device's set-up";
      return false;
    }
    state_.target = &target;
    return true;
  }

  void Present(Window& window, const Surface& source, int32_t width, int32_t height) {
    if (!state_.context || &source != state_.target) return ShowMemory(window, source, width, height);
    width = std::min(width, source.width);
    height = std::min(height, source.height);
    if (width <= 0 || height <= 0) return;
    const GlFunctions& gl = state_.context->Gl();
    if (native_ && &window == window_) {
      const auto start = std::chrono::steady_clock::now();
      PresentIntoWindow(gl, width, height);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      window.ShownNatively(static_cast<uint32_t>(us.count()));
      return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, state_.framebuffer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, source.width);
    uint32_t* pixels = state_.target->pixels.data();
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    window.ShowPixels(pixels, source.width, width, height);
  }

  // The region's rows from the top of the window surface down; the rest of
  // the surface keeps what it had.
  void PresentIntoWindow(const GlFunctions& gl, int32_t width, int32_t height) {
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    state_.context->WindowSize(surfaceWidth, surfaceHeight);
    width = std::min(width, surfaceWidth);
    height = std::min(height, surfaceHeight);
    if (width > 0 && height > 0) {
      const int32_t bottom = surfaceHeight - height;
      gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl.Disable(GL_BLEND);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.Viewport(0, bottom, width, height);
      gl.UseProgram(state_.present.program);
      gl.Uniform2i(state_.present.origin, 0, bottom);
      gl.Uniform1i(state_.present.height, height);
      gl.Uniform1i(state_.present.source, 0);
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(GL_TEXTURE_2D, state_.colour);
      gl.DrawArrays(GL_TRIANGLES, 0, 3);
      state_.context->SwapBuffers();
      // Back to the device's own state.
      gl.BindFramebuffer(GL_FRAMEBUFFER, state_.framebuffer);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      gl.Viewport(0, 0, state_.target->width, state_.target->height);
      gl.UseProgram(state_.draw.program);
    }
  }

  void Release() {
    if (state_.context) {
      const GlFunctions& gl = state_.context->Gl();
      for (const auto& entry : state_.textures) gl.DeleteTextures(1, &entry.second);
      if (state_.framebuffer != 0) gl.DeleteFramebuffers(1, &state_.framebuffer);
      if (state_.colour != 0) gl.DeleteTextures(1, &state_.colour);
      if (state_.vertexBuffer != 0) gl.DeleteBuffers(1, &state_.vertexBuffer);
      if (state_.indexBuffer != 0) gl.DeleteBuffers(1, &state_.indexBuffer);
      if (state_.vertexArray != 0) gl.DeleteVertexArrays(1, &state_.vertexArray);
      if (state_.draw.program != 0) gl.DeleteProgram(state_.draw.program);
      if (state_.present.program != 0) gl.DeleteProgram(state_.present.program);
    }
    state_ = GlState{};
    native_ = false;
  }

  GlDriverOptions options_;
  std::string* note_;
  Window* window_ = nullptr;
  GlState state_;
  bool native_ = false;  // frames go into the window surface
  std::unique_ptr<Driver> software_;  // drawing instead of GL, for the automatic choice
};

class GlDriverFactory final : public DriverFactory {
 public:
  GlDriverFactory(const GlDriverOptions& options, std::string* note) : options_(options), note_(note) {}
  std::unique_ptr<Driver> CreateDriver() override { return std::make_unique<GlDriver>(options_, note_); }

 private:
  GlDriverOptions options_;
  std::string* note_;
};

}  // namespace

std::unique_ptr<DriverFactory> CreateGlDriverFactory(const GlDriverOptions& options, std::string* note) {
  return std::make_unique<GlDriverFactory>(options, note);
}

}  // namespace lv::gfx
