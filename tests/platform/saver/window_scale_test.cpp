// The scale of the program's own windows: a given one, else from the X
// resources' Xft.dpi.
#include "platform/saver/window_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace lv {
namespace {

// 288 is three times 96 and still gives 2, while 191.9 gives 1: the scale steps once at 192 and is
// no rounded ratio.
TEST(WindowScale, TwoFrom192DpiUpOneBelow) {
  const struct {
    const char* resources;
    int32_t scale;
  } cases[] = {
      {nullptr, 1},
      {"", 1},
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t191.9\n", 1},
      {"Xft.dpi:\t192\n", 2},
      {"Xft.dpi: 288", 2},
      {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t200\n", 2},
      {"*dpi:\t192\n", 2},  // a wildcard names Xft.dpi too
      {"Xft.dpi:\tjunk\n", 1},
      {"Xft.dpi:\n", 1},
      {"Xft.dpi:\tnan\n", 1},
      {"Xft.dpi:\tinf\n", 1},
      {"Xft.dpi:\t-300\n", 1},
      {"Other.dpi:\t300\n", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleFromResources(c.resources), c.scale) << (c.resources ? c.resources : "(null)");
  }
  // Passed in directly, NaN skips the parsing of resources; every ordered comparison with it is
  // false, and the answer must still be 1.
  EXPECT_EQ(ScaleForDpi(std::nan("")), 1);
}

// A request above the largest scale is not clamped: like 0 and -2 it counts as not given, and
// gives 1 here.
TEST(WindowScale, AGivenScaleWinsAndNoDisplayMeansOne) {
  const char* saved = std::getenv("DISPLAY");
  // Copied, since changing the environment may invalidate the pointer from getenv.
  const std::string display = saved ? saved : "";
  // Otherwise the dpi of the desktop running the test could decide the X11 rows.
  unsetenv("DISPLAY");
  const struct {
    WindowSystem system;
    int32_t requested;
    int32_t scale;
  } cases[] = {
      {WindowSystem::X11, 3, 3},
      {WindowSystem::X11, 1, 1},
      {WindowSystem::X11, 0, 1},
      {WindowSystem::X11, kLargestWindowScale + 1, 1},
      {WindowSystem::X11, -2, 1},
      {WindowSystem::Wayland, 3, 3},
      {WindowSystem::Wayland, kLargestWindowScale, kLargestWindowScale},
      {WindowSystem::Wayland, 0, 1},
      {WindowSystem::Wayland, kLargestWindowScale + 1, 1},
  };
  for (const auto& c : cases) {
    // EXPECT, not ASSERT, so a failing row still reaches the restore below.
    EXPECT_EQ(ResolveWindowScale(c.requested, c.system), c.scale)
        << WindowSystemName(c.system) << " " << c.requested;
  }
  if (saved) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace lv
