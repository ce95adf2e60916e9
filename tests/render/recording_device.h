// Test doubles for the display: a device and driver that record what the
// passes ask of them, and the platform services with their calls counted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device.h"
#include "platform/services.h"
#include "platform/window.h"
#include "render/display.h"

namespace lv::testing {

// One draw call with the device state in force at that moment. Vertices and indices are copied,
// because the caller's array may be refilled for the next batch; source is there to compare
// addresses, not to read through.
struct RecordedDraw {
  bool indexed = false;
  const gfx::Surface* texture = nullptr;
  bool additive = true;
  const gfx::ScreenVertex* source = nullptr;  // the array the draw was given
  std::vector<gfx::ScreenVertex> vertices;
  std::vector<uint16_t> indices;
  int scene = -1;  // number of the scene it was drawn in, from 0; -1 outside one
};

// Draws nothing: the setters keep the last value given, and each draw call takes a snapshot of
// texture, blending and scene through Record.
class RecordingDevice final : public gfx::Device {
 public:
  void SetRenderState(gfx::RenderState state, uint32_t value) override {
    // Blending counts as additive while the destination factor is One; states not listed here are
    // ignored.
    if (state == gfx::RenderState::DestBlend) additive = value == static_cast<uint32_t>(gfx::BlendFactor::One);
    if (state == gfx::RenderState::DitherEnable) dither = value;
    if (state == gfx::RenderState::AlphaBlendEnable) alphaBlend = value;
    if (state == gfx::RenderState::SrcBlend) srcBlend = value;
  }
  // The stage number is dropped, so settings of different stages land in the same fields.
  void SetTextureStageState(uint32_t, gfx::TextureStageState state, uint32_t value) override {
    if (state == gfx::TextureStageState::MagFilter) magFilter = value;
    if (state == gfx::TextureStageState::MinFilter) minFilter = value;
    if (state == gfx::TextureStageState::AlphaOp) alphaOp = value;
  }
  void BeginScene() override {
    inScene = true;
    // Counts scenes since the device was made; clearing draws does not reset it.
    ++scenes;
  }
  void EndScene() override { inScene = false; }
  void SetTexture(uint32_t, const gfx::Surface* t) override { texture = t; }
  // The primitive type is not kept, so a test has to tell shapes by their vertices.
  void DrawPrimitive(gfx::PrimitiveType, uint32_t, const gfx::ScreenVertex* v, uint32_t n) override {
    Record(false, v, n, nullptr, 0);
  }
  void DrawIndexedPrimitive(gfx::PrimitiveType, uint32_t, const gfx::ScreenVertex* v, uint32_t n,
                            const uint16_t* indices, uint32_t count) override {
    Record(true, v, n, indices, count);
  }

  // Draws that have vertices, in order.
  std::vector<RecordedDraw> NonEmpty() const {
    std::vector<RecordedDraw> out;
    for (const auto& d : draws) {
      if (!d.vertices.empty()) out.push_back(d);
    }
    return out;
  }

  std::vector<RecordedDraw> draws;
  int scenes = 0;
  bool inScene = false;
  const gfx::Surface* texture = nullptr;
  bool additive = true;
  uint32_t dither = 0, alphaBlend = 0, srcBlend = 0, magFilter = 0, minFilter = 0, alphaOp = 0;

 private:
  void Record(bool indexed, const gfx::ScreenVertex* v, uint32_t n, const uint16_t* indices, uint32_t count) {
    RecordedDraw d;
    d.indexed = indexed;
    d.texture = texture;
    d.additive = additive;
    d.source = v;
    // With n of 0 the draw is still recorded, without vertices, which is what NonEmpty filters
    // out.
    d.vertices.assign(v, v + n);
    if (indices != nullptr) d.indices.assign(indices, indices + count);
    // BeginScene has already counted the open scene, so during the first one scenes is 1 and the
    // number is 0.
    d.scene = inScene ? scenes - 1 : -1;
    draws.push_back(std::move(d));
  }
};

// One frame shown: blt is true when it came through Blt and false when the pixels were copied to
// the window.
struct Presentation {
  bool blt = false;
  int32_t width = 0;
  int32_t height = 0;
};

// A driver whose creation calls all succeed; it keeps a pointer to the device
// it made and records fills and presentations.
class RecordingDriver final : public gfx::Driver {
 public:
  RecordingDriver(int32_t width, int32_t height) : width_(width), height_(height) {}

  bool SetCooperativeLevel(Window&) override { return true; }
  // Has the screen size but is given no pixels here, unlike the surfaces from Make.
  std::unique_ptr<gfx::Surface> CreatePrimarySurface() override {
    auto s = std::make_unique<gfx::Surface>();
    s->kind = gfx::SurfaceKind::Primary;
    s->width = width_;
    s->height = height_;
    return s;
  }
  bool GetSurfaceDesc(const gfx::Surface& s, gfx::SurfaceDesc& desc) override {
    desc.width = s.width;
    desc.height = s.height;
    return true;
  }
  std::unique_ptr<gfx::Surface> CreateRenderSurface(int32_t w, int32_t h) override {
    return Make(gfx::SurfaceKind::Render, gfx::TextureRole::None, w, h);
  }
  std::unique_ptr<gfx::Surface> CreateTexture(int32_t w, int32_t h, gfx::TextureRole role) override {
    return Make(gfx::SurfaceKind::Texture, role, w, h);
  }
  bool QueryDirect3D() override { return true; }
  void ReleaseDirect3D() override { ++direct3DReleases; }
  std::unique_ptr<gfx::Device> CreateDevice(gfx::Surface&) override {
    auto d = std::make_unique<RecordingDevice>();
    // The caller owns the device; this plain pointer lets a test reach it and is valid only as
    // long as the owner keeps it.
    device = d.get();
    return d;
  }
  void ColorFill(gfx::Surface& s, uint32_t colour) override {
    ++fills;
    std::fill(s.pixels.begin(), s.pixels.end(), colour);
  }
  void Blt(gfx::Surface&, const ClientRect& dst, const gfx::Surface&) override {
    // Keeps the size and drops the position: left 100 and right 740 are recorded as width 640.
    presented.push_back({true, dst.right - dst.left, dst.bottom - dst.top});
  }
  void CopyToWindow(Window&, const gfx::Surface&, int32_t w, int32_t h) override {
    presented.push_back({false, w, h});
  }

  RecordingDevice* device = nullptr;
  int fills = 0;
  int direct3DReleases = 0;
  std::vector<Presentation> presented;

 private:
  static std::unique_ptr<gfx::Surface> Make(gfx::SurfaceKind kind, gfx::TextureRole role, int32_t w, int32_t h) {
    auto s = std::make_unique<gfx::Surface>();
    s->kind = kind;
    s->role = role;
    s->width = w;
    s->height = h;
    // Widening before the multiplication keeps a product such as 65536 by 65536 from overflowing
    // 32 bits. Pixels start white with a zero top byte, so a black fill makes a visible change.
    s->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0x00FFFFFFu);
    return s;
  }
  int32_t width_;
  int32_t height_;
};

// Hands the screen size on to the driver it makes and remembers the latest one, which belongs to
// the caller.
class RecordingDriverFactory final : public gfx::DriverFactory {
 public:
  RecordingDriverFactory(int32_t width, int32_t height) : width_(width), height_(height) {}
  std::unique_ptr<gfx::Driver> CreateDriver() override {
    auto d = std::make_unique<RecordingDriver>(width_, height_);
    driver = d.get();
    return d;
  }
  RecordingDriver* driver = nullptr;

 private:
  int32_t width_;
  int32_t height_;
};

// Every reading moves the clock by step.
class SteppingClock final : public Clock {
 public:
  // Returns the time before moving it: with step 7 the readings are 0, 7 and 14. With step 0 the
  // clock stands still.
  uint32_t TickCount() override {
    const uint32_t t = now;
    now += step;
    return t;
  }
  void Sleep(uint32_t) override {}
  uint32_t now = 0;
  uint32_t step = 0;
};

struct ShownMessage {
  std::string text;
  std::string caption;
};

class RecordingMessages final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override {
    // Copies the text, since a view may refer to characters that are gone when the test looks.
    shown.push_back({std::string(text), std::string(caption)});
  }
  std::vector<ShownMessage> shown;
};

class RecordingQuit final : public QuitRequests {
 public:
  void PostQuit(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(int32_t width, int32_t height) : width_(width), height_(height) {}
  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }
  void ShowPixels(const uint32_t*, int32_t, int32_t width, int32_t height) override {
    shown.push_back({false, width, height});
  }
  // Filled only by calls of ShowPixels; RecordingDriver notes its copies in its own presented list
  // and does not call the window.
  std::vector<Presentation> shown;

 private:
  int32_t width_;
  int32_t height_;
};

// View = identity, projection (x, y, z, 1) -> (x, y, 0, z): a point's clip w is
// its z and its projected position is (x / z, y / z), easy to work by hand.
inline void SetPinholeMatrices(Camera& camera) {
  camera.ViewMatrix = Matrix{};
  camera.ProjectionMatrix = Matrix{};
  for (int i = 0; i < 4; ++i) camera.ViewMatrix.m[i][i] = 1.0f;
  camera.ProjectionMatrix.m[0][0] = 1.0f;
  camera.ProjectionMatrix.m[1][1] = 1.0f;
  // Points are row vectors here, so row 2, column 3 carries z into w: (2, 4, 2, 1) becomes (2, 4,
  // 0, 2) and projects to (1, 2).
  camera.ProjectionMatrix.m[2][3] = 1.0f;
}

// A display wired to the fakes above, set up or not.
struct TestDisplay {
  // The screen (and so the render surface) is the client's size unless given.
  TestDisplay(int32_t width, int32_t height, int32_t screenWidth = 0, int32_t screenHeight = 0)
      : drivers(screenWidth > 0 ? screenWidth : width, screenHeight > 0 ? screenHeight : height),
        window(width, height) {
    display = std::make_unique<Display>();
    // The display gets pointers to members of this object, so the object must stay where it was
    // built.
    display->services.drivers = &drivers;
    display->services.messages = &messages;
    display->services.quit = &quit;
    display->services.clock = &clock;
    display->services.settingsDir = "/nonexistent/lumivanta-test";
    display->ClientWidth = width;
    display->ClientHeight = height;
  }

  // Window creation, without the font (the logo is then plain grey).
  void SetUp() {
    InitDirectDraw(*display, window);
    InitDevice(*display);
  }

  // Usable only after SetUp; before it, the driver pointer is null.
  RecordingDevice& Device() { return *drivers.driver->device; }

  RecordingDriverFactory drivers;
  RecordingMessages messages;
  RecordingQuit quit;
  SteppingClock clock;
  FakeWindow window;
  // Declared last and so destroyed first, while the services it points to still exist.
  std::unique_ptr<Display> display;
};

}  // namespace lv::testing
