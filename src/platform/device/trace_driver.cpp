/*
 * Sits between a caller and a real driver factory, driver and device, and writes the scene, draw
 * and present calls that pass through as lines of text. The factory wraps the driver it obtains
 * and that driver wraps the device it creates, so all layers report to one TraceRecorder held by
 * reference. The device keeps the stage 0 texture role and the blend kind from earlier state
 * calls, because a draw call carries neither. The recorder drops events until BeginFrame and again
 * after Stop, while forwarding goes on regardless.
 */
#include "platform/device/trace_driver.h"

#include <cstdio>

namespace lv::gfx {
namespace {

const char* TextureName(TextureRole role) {
  switch (role) {
    case TextureRole::Sprite:
      return "sprite";
    case TextureRole::Logo:
      return "logo";
    case TextureRole::None:
      break;
  }
  return "none";
}

void AppendHex(std::string& out, uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", value);
  out += buffer;
}

class TraceDevice final : public Device {
 public:
  TraceDevice(std::unique_ptr<Device> inner, TraceRecorder& recorder) : inner_(std::move(inner)), recorder_(recorder) {}

  void SetRenderState(RenderState state, uint32_t value) override {
    // The destination factor alone decides how draws are described: One means additive, other
    // values alpha. It is remembered even while nothing is recorded, so a frame begun later starts
    // with the current blend.
    if (state == RenderState::DestBlend) additive_ = value == static_cast<uint32_t>(BlendFactor::One);
    inner_->SetRenderState(state, value);
  }
  void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override {
    inner_->SetTextureStageState(stage, state, value);
  }
  void BeginScene() override {
    recorder_.Scene(true);
    inner_->BeginScene();
  }
  void EndScene() override {
    recorder_.Scene(false);
    inner_->EndScene();
  }
  void SetTexture(uint32_t stage, const Surface* texture) override {
    // Only the role is copied, so no pointer to the surface is kept for later draws. Null at stage
    // 0 becomes None; other stages leave the recorded role alone.
    if (stage == 0) texture_ = texture != nullptr ? texture->role : TextureRole::None;
    inner_->SetTexture(stage, texture);
  }
  void DrawPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                     uint32_t vertexCount) override {
    recorder_.Draw(false, texture_, additive_, vertices, vertexCount, 0);
    inner_->DrawPrimitive(type, vertexFormat, vertices, vertexCount);
  }
  void DrawIndexedPrimitive(PrimitiveType type, uint32_t vertexFormat, const ScreenVertex* vertices,
                            uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) override {
    recorder_.Draw(true, texture_, additive_, vertices, vertexCount, indexCount);
    inner_->DrawIndexedPrimitive(type, vertexFormat, vertices, vertexCount, indices, indexCount);
  }

 private:
  std::unique_ptr<Device> inner_;
  TraceRecorder& recorder_;
  TextureRole texture_ = TextureRole::None;
  // Until DestBlend is first set, draws are reported as blend=add.
  bool additive_ = true;
};

class TraceDriver final : public Driver {
 public:
  TraceDriver(std::unique_ptr<Driver> inner, TraceRecorder& recorder) : inner_(std::move(inner)), recorder_(recorder) {}

  bool SetCooperativeLevel(Window& window) override { return inner_->SetCooperativeLevel(window); }
  std::unique_ptr<Surface> CreatePrimarySurface() override { return inner_->CreatePrimarySurface(); }
  bool GetSurfaceDesc(const Surface& surface, SurfaceDesc& desc) override {
    return inner_->GetSurfaceDesc(surface, desc);
  }
  std::unique_ptr<Surface> CreateRenderSurface(int32_t width, int32_t height) override {
    return inner_->CreateRenderSurface(width, height);
  }
  std::unique_ptr<Surface> CreateTexture(int32_t width, int32_t height, TextureRole role) override {
    auto texture = inner_->CreateTexture(width, height, role);
    // SetTexture reads the role back from the surface, so it is stored here whatever the wrapped
    // driver does with its argument. A failed creation stays null.
    if (texture) texture->role = role;
    return texture;
  }
  bool QueryDirect3D() override { return inner_->QueryDirect3D(); }
  void ReleaseDirect3D() override { inner_->ReleaseDirect3D(); }
  std::unique_ptr<Device> CreateDevice(Surface& renderTarget) override {
    auto device = inner_->CreateDevice(renderTarget);
    // A null result is passed on unwrapped, so the caller sees the failure and TraceDevice can
    // forward to inner_ without checking it.
    if (!device) return nullptr;
    return std::make_unique<TraceDevice>(std::move(device), recorder_);
  }
  void ColorFill(Surface& surface, uint32_t colour) override { inner_->ColorFill(surface, colour); }
  void Blt(Surface& primary, const ClientRect& dst, const Surface& source) override {
    // The size is that of the destination rectangle, not of source: left 10 and right 650 give
    // width 640.
    recorder_.Present(true, dst.right - dst.left, dst.bottom - dst.top);
    inner_->Blt(primary, dst, source);
  }
  void CopyToWindow(Window& window, const Surface& source, int32_t width, int32_t height) override {
    recorder_.Present(false, width, height);
    inner_->CopyToWindow(window, source, width, height);
  }

 private:
  std::unique_ptr<Driver> inner_;
  TraceRecorder& recorder_;
};

class TraceDriverFactory final : public DriverFactory {
 public:
  TraceDriverFactory(DriverFactory& inner, TraceRecorder& recorder) : inner_(inner), recorder_(recorder) {}

  std::unique_ptr<Driver> CreateDriver() override {
    auto driver = inner_.CreateDriver();
    if (!driver) return nullptr;
    return std::make_unique<TraceDriver>(std::move(driver), recorder_);
  }

 private:
  // Borrowed, unlike the inner driver and device, which their wrappers own.
  DriverFactory& inner_;
  TraceRecorder& recorder_;
};

}  // namespace

std::unique_ptr<DriverFactory> CreateTraceDriverFactory(DriverFactory& inner, TraceRecorder& recorder) {
  return std::make_unique<TraceDriverFactory>(inner, recorder);
}

void AppendFloat(std::string& out, float value) {
  char buffer[32];
  // Nine significant digits tell any two floats apart: 0.1f becomes 0.100000001. The longest
  // finite result, such as -1.17549435e-38, has 15 characters and fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  out += buffer;
}

TraceRecorder::TraceRecorder() : text_("trace 1\n") {}

void TraceRecorder::BeginFrame(uint32_t frameNumber) {
  // Assignment discards the previous frame's text, even one still being recorded; after Stop the
  // text stays readable until this point.
  text_ = "trace 1\nframe ";
  text_ += std::to_string(frameNumber);
  text_ += '\n';
  recording_ = true;
}

void TraceRecorder::Scene(bool begin) {
  if (!recording_) return;
  text_ += begin ? "scene begin\n" : "scene end\n";
}

void TraceRecorder::Draw(bool indexed, TextureRole texture, bool additive, const ScreenVertex* vertices,
                         uint32_t vertexCount, uint32_t indexCount) {
  // Checked before anything is appended, so a skipped draw leaves no header without its vertex
  // lines.
  if (!recording_ || vertexCount == 0 || vertices == nullptr) return;
  text_ += indexed ? "draw list tex=" : "draw strip tex=";
  text_ += TextureName(texture);
  text_ += additive ? " blend=add verts=" : " blend=alpha verts=";
  text_ += std::to_string(vertexCount);
  text_ += " indices=";
  text_ += std::to_string(indexed ? indexCount : 0);
  text_ += '\n';
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const ScreenVertex& v = vertices[i];
    text_ += 'v';
    for (float f : {v.x, v.y, v.z, v.rhw}) {
      text_ += ' ';
      AppendFloat(text_, f);
    }
    text_ += ' ';
    AppendHex(text_, v.diffuse);
    for (float f : {v.u, v.v}) {
      text_ += ' ';
      AppendFloat(text_, f);
    }
    text_ += '\n';
  }
}

void TraceRecorder::Present(bool blt, int32_t width, int32_t height) {
  if (!recording_) return;
  text_ += blt ? "present blt " : "present copy ";
  text_ += std::to_string(width);
  text_ += ' ';
  text_ += std::to_string(height);
  text_ += '\n';
}

}  // namespace lv::gfx
