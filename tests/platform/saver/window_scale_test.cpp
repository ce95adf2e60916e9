// The scale of the program's own windows from the X resources' Xft.dpi.
#include "platform/saver/window_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace lv {
namespace {

// The scale is a step, not a ratio: 191.9 stays at 1 and 288 gives 2, not 1.5. Null, missing,
// unreadable, negative and infinite values all fall back to 1.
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
  // NaN compares false with everything, so the order of the comparison decides whether it ends up
  // as 1.
  EXPECT_EQ(ScaleForDpi(std::nan("")), 1);
}

TEST(WindowScale, AGivenScaleWinsAndNoDisplayMeansOne) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because changing the environment may invalidate the pointer from getenv.
  const std::string display = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(ResolveWindowScale(3), 3);
  EXPECT_EQ(ResolveWindowScale(1), 1);
  EXPECT_EQ(ResolveWindowScale(0), 1);
  // A scale above the largest isn't clamped to it; like 0 and -2 it gives 1 here, where no display
  // can supply one.
  EXPECT_EQ(ResolveWindowScale(kLargestWindowScale + 1), 1);
  EXPECT_EQ(ResolveWindowScale(-2), 1);
  if (saved) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace lv
