// The GL device draws what the software device draws: single draw calls
// through both drivers, and whole headless runs frame by frame. Skipped
// where no GL context can be made (no EGL, no Mesa).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/device/gl_context.h"
#include "platform/device/gl_driver.h"
#include "platform/device/software_driver.h"
#include "platform/gdi/fonts.h"
#include "render/device_setup.h"
#include "render/display.h"
#include "render/quiet_services.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Makes a real context and drops it at once, so the answer covers the whole path of creation; on
// failure the reason is left in why.
bool GlAvailable(std::string* why) { return gfx::GlContext::Create({}, gfx::GlApiFromEnvironment(), why) != nullptr; }

// A macro, not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_GL()                                            \
  do {                                                               \
    std::string why;                                                 \
    if (!GlAvailable(&why)) GTEST_SKIP() << "no GL context: " << why; \
  } while (false)

// Keeps a copy of the last presented frame.
class FrameWindow final : public Window {
 public:
  FrameWindow(int32_t width, int32_t height) : width_(width), height_(height) {}
  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    // Rows are packed to the width while the source advances by pitch, counted in pixels, so
    // frames from drivers with different pitches can be compared index by index.
    frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      std::copy(pixels + static_cast<size_t>(y) * pitch, pixels + static_cast<size_t>(y) * pitch + width,
                frame.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    ++shown;
  }
  std::vector<uint32_t> frame;
  // Counts presents, so that a run can tell a new frame from an old one still held.
  int shown = 0;

 private:
  int32_t width_, height_;
};

// The defaults describe a perfect match, which lets a running worst start from them.
struct Difference {
  double withinTwo = 1.0;  // share of pixels with every channel within 2 levels
  int largest = 0;         // levels, over all channels
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  // Two empty frames count as a total mismatch, so that two failed draws cannot pass for equal
  // ones.
  if (a.size() != b.size() || a.empty()) return {0.0, 255};
  size_t close = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int k = 0; k < 32; k += 8) {
      // Each byte is widened to int before subtracting, as an unsigned difference would wrap. For
      // 0x00102030 against 0x00112033 the channels differ by 3, 0 and 1, so the worst is 3 and the
      // pixel is not close.
      worst = std::max(worst, std::abs(static_cast<int>((a[i] >> k) & 255u) - static_cast<int>((b[i] >> k) & 255u)));
    }
    if (worst <= 2) ++close;
    d.largest = std::max(d.largest, worst);
  }
  d.withinTwo = static_cast<double>(close) / static_cast<double>(a.size());
  return d;
}

// Depth is the same for all corners, and texture coordinates may be left out where nothing is
// textured.
gfx::ScreenVertex V(float x, float y, float rhw, uint32_t diffuse, float u = 0, float v = 0) {
  gfx::ScreenVertex s;
  s.x = x;
  s.y = y;
  s.z = 0.5f;
  s.rhw = rhw;
  s.diffuse = diffuse;
  s.u = u;
  s.v = v;
  return s;
}

// One draw on a 64 x 48 surface filled with a grey, by a driver; the
// presented pixels.
struct DrawCase {
  const char* name;
  bool blend;
  uint32_t src, dst;  // render-state blend values
  bool textured;
  uint32_t alphaArg;  // AlphaArg1 with AlphaOp SelectArg1
  gfx::PrimitiveType type;
  std::vector<gfx::ScreenVertex> vertices;
  std::vector<uint16_t> indices;  // empty: DrawPrimitive
};

// Builds everything anew for each call, so no render state carries over between cases. Returns an
// empty vector when a driver, surface or device cannot be made; the caller's size check catches
// that.
std::vector<uint32_t> DrawWith(gfx::DriverFactory& factory, const DrawCase& c) {
  constexpr int32_t kW = 64, kH = 48;
  // Declared before the driver and so destroyed after it, as the driver is given a reference to
  // it.
  FrameWindow window(kW, kH);
  auto driver = factory.CreateDriver();
  if (!driver || !driver->SetCooperativeLevel(window)) return {};
  auto primary = driver->CreatePrimarySurface();
  auto target = driver->CreateRenderSurface(kW, kH);
  auto texture = driver->CreateTexture(64, 64, gfx::TextureRole::Sprite);
  if (!primary || !target || !texture) return {};
  // A ramp with colour, so that swapped channels, filtering and wrapping show.
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // Factors of 4 keep 0..63 within a byte, at most 252. Texel (5, 3) becomes red 20, green 12
      // and blue (5 ^ 3) * 4 = 24, or 0x00140C18. The top byte stays 0, also for the case that
      // takes its alpha from the texture.
      texture->pixels[static_cast<size_t>(y * 64 + x)] =
          (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 4) << 8) | static_cast<uint32_t>((x ^ y) * 4);
    }
  }
  auto device = driver->CreateDevice(*target);
  if (!device) return {};
  // Three different channel values, so that a blend which mixes up the target's channels shows as
  // well.
  driver->ColorFill(*target, 0x203040);
  device->SetRenderState(gfx::RenderState::AlphaBlendEnable, c.blend ? 1 : 0);
  // The factors are set even with blending off, so the opaque cases also show that both devices
  // ignore them alike.
  device->SetRenderState(gfx::RenderState::SrcBlend, c.src);
  device->SetRenderState(gfx::RenderState::DestBlend, c.dst);
  // The raw value 2 is SelectArg1: alpha is taken from alphaArg alone, with no product of texture
  // and diffuse.
  device->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, 2);
  device->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, c.alphaArg);
  device->SetTexture(0, c.textured ? texture.get() : nullptr);
  device->BeginScene();
  const auto n = static_cast<uint32_t>(c.vertices.size());
  if (c.indices.empty()) {
    device->DrawPrimitive(c.type, gfx::kScreenVertexFormat, c.vertices.data(), n);
  } else {
    device->DrawIndexedPrimitive(c.type, gfx::kScreenVertexFormat, c.vertices.data(), n, c.indices.data(),
                                 static_cast<uint32_t>(c.indices.size()));
  }
  device->EndScene();
  // Only this copy to the primary surface reaches the window; until then its frame is empty.
  driver->Blt(*primary, {0, 0, kW, kH}, *target);
  return window.frame;
}

// Corners off the pixel centres, so that both devices cover the same
// pixels and only the shading can differ.
TEST(GlDevice, DrawsSingleCallsAsTheSoftwareDevice) {
  SKIP_WITHOUT_GL();
  // Raw numbers as DrawWith hands them to SetRenderState and SetTextureStageState.
  constexpr uint32_t kOne = 2, kZero = 1, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestAlpha = 7;
  constexpr uint32_t kDiffuse = 0, kTexture = 2;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto strip = gfx::PrimitiveType::TriangleStrip;
  const auto list = gfx::PrimitiveType::TriangleList;
  // An alpha of 0x80 gives source and target nearly equal weight in the alpha blend, so an error
  // in either term shows.
  const std::vector<gfx::ScreenVertex> quad = {V(4.3f, 3.7f, 1, 0x80FF8040, 0, 0), V(58.6f, 5.2f, 1, 0x80FF8040, 1, 0),
                                               V(3.4f, 44.1f, 1, 0x80FF8040, 0, 1), V(60.2f, 42.6f, 1, 0x80FF8040, 1, 1)};
  // Far corners four times farther: perspective, colours interpolated.
  const std::vector<gfx::ScreenVertex> slanted = {
      V(10.3f, 2.6f, 0.25f, 0xFF0000FF, 0, 0), V(54.4f, 2.3f, 0.25f, 0x4000FF00, 2, 0),
      V(1.2f, 46.3f, 1.0f, 0x80FF0000, 0, 3), V(62.7f, 45.8f, 1.0f, 0xC0FFFFFF, 2, 3)};
  // 1 / rhw has no finite value here, so the perspective division needs a substitute, and both
  // devices must settle on the same one.
  const std::vector<gfx::ScreenVertex> rhwZero = {V(5.3f, 5.3f, 0, 0xFFC08040, 0.1f, 0.2f),
                                                  V(50.6f, 9.2f, 0, 0xFF4080C0, 0.9f, 0.1f),
                                                  V(20.2f, 40.7f, 0, 0xFF808080, 0.5f, 0.9f)};
  // Seven corners, indexed by the last case. Triangle 0, 1, 2 is sound; 0, 3, 2 has a NaN
  // position, 4, 5, 6 an infinite rhw, and 0, 1, 9 points past the last corner, number 6. Both
  // devices must treat the four alike.
  const std::vector<gfx::ScreenVertex> withNaN = {V(5.3f, 5.3f, 1, 0xFFFF0000), V(30.6f, 7.2f, 1, 0xFFFF0000),
                                                  V(8.2f, 30.7f, 1, 0xFFFF0000), V(nan, 20.1f, 1, 0xFF00FF00),
                                                  V(40.3f, 30.4f, inf, 0xFF0000FF), V(60.7f, 10.2f, 1, 0xFF0000FF),
                                                  V(50.1f, 45.3f, 1, 0xFF0000FF)};
  const std::vector<DrawCase> cases = {
      {"opaque colour", false, kOne, kZero, false, kDiffuse, strip, quad, {}},
      {"additive texture", true, kSrcAlpha, kOne, true, kDiffuse, strip, quad, {}},
      {"alpha blend texture", true, kSrcAlpha, kInvSrcAlpha, true, kDiffuse, strip, quad, {}},
      {"texture alpha is opaque", true, kSrcAlpha, kInvSrcAlpha, true, kTexture, strip, quad, {}},
      {"destination alpha reads one", true, kDestAlpha, kOne, false, kDiffuse, strip, quad, {}},
      {"perspective and wrapping", false, kOne, kZero, true, kDiffuse, strip, slanted, {}},
      {"perspective additive colour", true, kSrcAlpha, kOne, false, kDiffuse, strip, slanted, {}},
      {"rhw zero is w one", false, kOne, kZero, true, kDiffuse, list, rhwZero, {}},
      {"non-finite corners and bad indices", false, kOne, kZero, false, kDiffuse, list, withNaN,
       {0, 1, 2, 0, 3, 2, 4, 5, 6, 0, 1, 9}},
  };
  gfx::SoftwareDriverOptions softwareOptions;
  // The same 64 x 48 that DrawWith uses for its window and target.
  softwareOptions.screenWidth = 64;
  softwareOptions.screenHeight = 48;
  const auto software = gfx::CreateSoftwareDriverFactory(softwareOptions);
  gfx::GlDriverOptions glOptions;
  glOptions.screenWidth = 64;
  glOptions.screenHeight = 48;
  glOptions.api = gfx::GlApiFromEnvironment();
  // Declared before the factory that is given its address, so it outlives it.
  std::string note;
  const auto gl = gfx::CreateGlDriverFactory(glOptions, &note);
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> want = DrawWith(*software, c);
    const std::vector<uint32_t> got = DrawWith(*gl, c);
    // Checked against the full size, not only against each other, since two failed draws would
    // both be empty. The note in the next check tells what became of the GL device.
    ASSERT_EQ(want.size(), 64u * 48u);
    ASSERT_EQ(got.size(), want.size()) << note;
    const Difference d = Compare(want, got);
    // Exact comparison works here: when all pixels are close, a number is divided by itself and
    // gives 1.0.
    EXPECT_EQ(d.withinTwo, 1.0) << "largest difference " << d.largest;
    EXPECT_LE(d.largest, 2);
  }
}

// A display set up on its driver, as the headless run sets it up.
struct DisplayRun {
  // The members are built in the order of their declaration, so clock, messages, quit and window
  // exist by the time SetUpDisplay gets them. Moving display above them would hand it unbuilt
  // objects.
  DisplayRun(gfx::DriverFactory& drivers, const std::string& settingsDir, int32_t width, int32_t height)
      : window(width, height), display(test::SetUpDisplay(drivers, clock, messages, quit, window, settingsDir)) {
    ReadDisplaySettings(*display);
  }
  // Runs before any member is destroyed, so the device is released while the window and the
  // services are still there.
  ~DisplayRun() { ReleaseDevice(*display); }
  void Frame() {
    // Time moves by hand, before the frame is composed: by 30 for a FrameRate of 0, by 60 for 1.
    // Two runs with the same settings take the same steps, however long each device needs to draw.
    clock.now += 30u * (display->params.FrameRate + 1u);
    ComposeFrame(*display, window);
  }
  test::StillClock clock;
  test::QuietMessages messages;
  test::NoQuit quit;
  FrameWindow window;
  std::unique_ptr<Display> display;
};

struct RunCase {
  const char* scene;
  int32_t width, height;
};

// Every frame: at least 99.9 % of the pixels within 2 levels in every
// channel, none more than 16 levels off.
TEST(GlDevice, HeadlessRunsMatchTheSoftwareDeviceEveryFrame) {
  SKIP_WITHOUT_GL();
  constexpr uint32_t kFrames = 300;
  // Outside the loop, so the settings directories last for all the runs that read them.
  const test::StormSettingsDirs dirs("gl");
  // The odd size makes rows and columns that do not divide evenly, next to a common screen size.
  for (const RunCase& c : {RunCase{"start", 800, 600}, RunCase{"start", 321, 181}, RunCase{"heavy", 800, 600},
                           RunCase{"heavy", 321, 181}}) {
    const std::string name = std::string(c.scene) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name);
    const std::string dir = (dirs.root / c.scene).string();
    gfx::SoftwareDriverOptions softwareOptions;
    softwareOptions.screenWidth = c.width;
    softwareOptions.screenHeight = c.height;
    softwareOptions.threads = 0;
    const auto software = gfx::CreateSoftwareDriverFactory(softwareOptions);
    gfx::GlDriverOptions glOptions;
    glOptions.screenWidth = c.width;
    glOptions.screenHeight = c.height;
    glOptions.api = gfx::GlApiFromEnvironment();
    std::string note;
    const auto gl = gfx::CreateGlDriverFactory(glOptions, &note);
    // Both runs are alive together and advance in lockstep, so only the current frame of each has
    // to be kept.
    DisplayRun want(*software, dir, c.width, c.height);
    DisplayRun got(*gl, dir, c.width, c.height);
    // A quit posted during setup means that the display did not come up, and its frames would say
    // nothing.
    ASSERT_FALSE(want.quit.posted);
    ASSERT_FALSE(got.quit.posted) << note;
    Difference worst;
    uint32_t worstFrame = 0;
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
      want.Frame();
      got.Frame();
      // Fatal, because with unequal present counts the comparison would pair different frames.
      ASSERT_EQ(got.window.shown, want.window.shown);
      const Difference d = Compare(want.window.frame, got.window.frame);
      // Strictly less keeps the first of equally bad frames; worstFrame stays 0 if every frame had
      // all its pixels within 2 levels.
      if (d.withinTwo < worst.withinTwo) {
        worst.withinTwo = d.withinTwo;
        worstFrame = frame;
      }
      worst.largest = std::max(worst.largest, d.largest);
      // At 800 x 600 this allows 480 stray pixels, at 321 x 181 it allows 58. A miss is not fatal,
      // so the remaining frames still count towards the printed figures.
      EXPECT_GE(d.withinTwo, 0.999) << "frame " << frame;
      EXPECT_LE(d.largest, 16) << "frame " << frame;
    }
    // Printed for passing runs too, to show how much room is left; the note names the device that
    // really drew.
    std::printf("[ figures  ] %s on %s: worst frame %u has %.4f %% within 2 levels; largest difference %d\n",
                name.c_str(), note.c_str(), worstFrame, 100.0 * worst.withinTwo, worst.largest);
  }
}

}  // namespace
}  // namespace lv
