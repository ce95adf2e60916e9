/*
 * Checks how a drawing device is picked and what happens when the pick fails later. The first two
 * tests hand ChooseDevice fake probes that answer from file-level variables, which each test must
 * set before calling, and read back the choice, its note and the number of renderer queries. The
 * last one builds a GL driver told to fail at device creation and follows it to the presented
 * pixels.
 */
#include "platform/device/device_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device/gl_driver.h"
#include "platform/device/test_surface.h"

namespace lv::gfx {
namespace {

// What the fake machine offers, and whether auto asked for a renderer.
bool gpuNode = false;
// Never null, as FakeRenderer dereferences it; an empty name stands for a machine where no context
// can be made.
const char* rendererName = "";
int rendererAsked = 0;

bool FakeGpuNode() { return gpuNode; }
std::string FakeRenderer(std::string* error) {
  ++rendererAsked;
  if (*rendererName == '\0') *error = "no EGL display";
  return rendererName;
}

TEST(DeviceChoice, AutoTakesGlOnlyForAHardwareRenderer) {
  const struct {
    const char* name;
    bool gpuNode;
    const char* renderer;
    const char* alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE, null: unset
    bool gl;
    bool probed;
    const char* note;
  } cases[] = {
      {"no GPU node: no GL library at all", false, "AMD Radeon RX 6600", nullptr, false, false, "software (no GPU device node)"},
      {"a hardware renderer", true, "AMD Radeon RX 6600 (radeonsi, navi23)", nullptr, true, true, "gl"},
      {"llvmpipe", true, "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, false, true, "software (no GPU: llvmpipe (LLVM 15.0.6, 256 bits))"},
      {"softpipe", true, "softpipe", nullptr, false, true, "software (no GPU: softpipe)"},
      {"swrast", true, "Mesa swrast", nullptr, false, true, "software (no GPU: Mesa swrast)"},
      {"no context", true, "", nullptr, false, true, "software (no GL: no EGL display)"},
      {"forced software GL", true, "Intel(R) UHD Graphics 620", "1", false, false, "software (LIBGL_ALWAYS_SOFTWARE is set)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gpuNode = c.gpuNode;
    rendererName = c.renderer;
    // The count lives across cases, so it starts again here; otherwise one probe would make each
    // later case look probed.
    rendererAsked = 0;
    if (c.alwaysSoftware != nullptr) {
      setenv("LIBGL_ALWAYS_SOFTWARE", c.alwaysSoftware, 1);
    } else {
      // Cleared explicitly, so that neither the caller's environment nor an earlier case decides
      // the result.
      unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    const DeviceChoice choice = ChooseDevice(DeviceKind::Auto, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer});
    EXPECT_EQ(choice.gl, c.gl);
    EXPECT_EQ(rendererAsked > 0, c.probed);
    // Fatal checks, because the note is dereferenced below.
    ASSERT_TRUE(choice.drivers);
    ASSERT_TRUE(choice.note);
    EXPECT_EQ(*choice.note, c.note);
  }
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

// Asked for by name, a device is taken without a look at the machine.
TEST(DeviceChoice, NamedDevicesNeedNoProbe) {
  // With no GPU node the automatic choice would refuse GL, so getting it here shows that the name
  // alone decides.
  gpuNode = false;
  rendererAsked = 0;
  EXPECT_TRUE(ChooseDevice(DeviceKind::Gl, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer}).gl);
  EXPECT_FALSE(ChooseDevice(DeviceKind::Software, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer}).gl);
  EXPECT_EQ(rendererAsked, 0);
}


// Where the GL device cannot be made after all, the automatic choice draws
// with the software device, quietly and with the same pixels; asked for by
// name, GL fails the device's creation instead.
TEST(DeviceChoice, AutoDrawsInSoftwareWhereTheGlDeviceFailsLate) {
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "auto" : "gl");
    std::string note;
    GlDriverOptions options;
    options.screenWidth = 8;
    options.screenHeight = 8;
    options.fallBackToSoftware = automatic;
    options.software.threads = 2;
    options.failAt = FailPoint::CreateDevice;
    // The factory handle is a temporary that is gone after this statement, while note is declared
    // earlier than driver and so outlives it.
    auto driver = CreateGlDriverFactory(options, &note)->CreateDriver();
    test::CopyingWindow window;
    ASSERT_TRUE(driver->SetCooperativeLevel(window));
    // Both surfaces exist before the device fails, so the software device has to draw on and
    // present surfaces made before the fallback.
    auto primary = driver->CreatePrimarySurface();
    auto render = driver->CreateRenderSurface(8, 8);
    ASSERT_TRUE(primary && render);
    auto device = driver->CreateDevice(*render);
    if (!automatic) {
      EXPECT_EQ(device, nullptr);
      EXPECT_EQ(note, "gl failed (the GL device was told to fail)");
      continue;
    }
    ASSERT_NE(device, nullptr);
    // The fallback is reported only through the note; the caller gets a working device and no
    // error.
    EXPECT_EQ(note, "software (no GL: the GL device was told to fail)");
    // A strip of two triangles over the upper half: 8 x 4 pixels, the first 32 of the 64 in row
    // order.
    ScreenVertex v[4];
    const float xy[4][2] = {{0, 0}, {8, 0}, {0, 4}, {8, 4}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xy[i][0];
      v[i].y = xy[i][1];
      v[i].rhw = 1;
      v[i].diffuse = 0xFF102030u;
    }
    // No render state is set, so the draw relies on a new device's defaults giving the plain
    // diffuse colour. Its alpha of 0xFF is absent from the presented pixels: 0xFF102030 arrives as
    // 0x00102030.
    driver->ColorFill(*render, 0x00040506u);
    device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, v, 4);
    driver->Blt(*primary, ClientRect{0, 0, 8, 8}, *render);
    std::vector<uint32_t> expected(64, 0x00040506u);
    std::fill(expected.begin(), expected.begin() + 32, 0x00102030u);
    EXPECT_EQ(window.shown, expected);
  }
}

}  // namespace
}  // namespace lv::gfx
