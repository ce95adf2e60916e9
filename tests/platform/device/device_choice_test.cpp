#include "platform/device/device_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lv::gfx {
namespace {

// What the fake machine offers, and whether auto asked for a renderer.
bool gpuNode = false;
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
    rendererAsked = 0;
    if (c.alwaysSoftware != nullptr) {
      setenv("LIBGL_ALWAYS_SOFTWARE", c.alwaysSoftware, 1);
    } else {
      unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    const DeviceChoice choice = ChooseDevice(DeviceKind::Auto, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer});
    EXPECT_EQ(choice.gl, c.gl);
    EXPECT_EQ(rendererAsked > 0, c.probed);
    ASSERT_TRUE(choice.drivers);
    ASSERT_TRUE(choice.note);
    EXPECT_EQ(*choice.note, c.note);
  }
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

// Asked for by name, a device is taken without a look at the machine.
TEST(DeviceChoice, NamedDevicesNeedNoProbe) {
  gpuNode = false;
  rendererAsked = 0;
  EXPECT_TRUE(ChooseDevice(DeviceKind::Gl, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer}).gl);
  EXPECT_FALSE(ChooseDevice(DeviceKind::Software, SoftwareDriverOptions{}, {FakeGpuNode, FakeRenderer}).gl);
  EXPECT_EQ(rendererAsked, 0);
}

}  // namespace
}  // namespace lv::gfx
