/*
 * Checks how a hue and a saturation become three colour components: first at single points, then
 * within their bounds over the whole wheel, and last for a hue one step past it. The last test
 * also takes the red component on to its byte, where a value slightly above one matters.
 */
#include "math/colour.h"

#include <gtest/gtest.h>

#include "math/ring_sphere_geometry.h"

namespace lv {
namespace {

TEST(HueColour, GivesTheStatedColours) {
  struct Case {
    int32_t hue, saturation;
    float red, green, blue;
  };
  // With saturation 0 the hue has no effect and the colour is white.
  const Case cases[] = {
      {0, 255, 1.0f, 0.5f, 0.5f},        // phases 0, 84, 168; the third held at 84
      {128, 255, 0.5f, 0.744f, 0.762f},  // phases 128, 212, 40
      {0, 0, 1.0f, 1.0f, 1.0f},
      {77, 0, 1.0f, 1.0f, 1.0f},
      {255, 0, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hue " << c.hue << " saturation " << c.saturation);
    const Colour colour = HueColour(c.hue, c.saturation);
    EXPECT_NEAR(colour.red, c.red, 0.0005f);
    EXPECT_NEAR(colour.green, c.green, 0.0005f);
    EXPECT_NEAR(colour.blue, c.blue, 0.0005f);
  }
}

TEST(HueColour, StaysWithinHalfToOneOverTheWheel) {
  for (int32_t hue = 0; hue <= 255; ++hue) {
    // Steps of 15 reach both ends, 0 and 255.
    for (int32_t saturation = 0; saturation <= 255; saturation += 15) {
      const Colour c = HueColour(hue, saturation);
      for (float component : {c.red, c.green, c.blue}) {
        ASSERT_GE(component, 0.5f) << hue << " " << saturation;
        ASSERT_LE(component, 1.0f) << hue << " " << saturation;
      }
    }
  }
}

// At saturation 168 red is about 1.0039216, and 255 times that just reaches 256, whose low byte is
// 0. At 167 it is about 255.99, which is cut to 255.
TEST(HueColour, HueOf256PushesRedAboveOneAndItsByteWrapsFromSaturation168) {
  const Colour at167 = HueColour(256, 167);
  const Colour at168 = HueColour(256, 168);
  EXPECT_EQ(at168.red, 1.0f + 168.0f * 2.3342671e-05f);
  EXPECT_GT(at167.red, 1.0f);
  EXPECT_EQ(ColourByte(at167.red), 255);
  EXPECT_EQ(ColourByte(at168.red), 0);
  // The other two phases are 84 and 168, both on the flat part of the wheel.
  EXPECT_EQ(at168.green, at168.blue);
}

}  // namespace
}  // namespace lv
