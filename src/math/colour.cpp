#include "math/colour.h"

namespace lv {

namespace {

// 1 − (t × saturation) × k: the integer product is exact, the rest single precision.
float HueComponent(int32_t phase, int32_t saturation) {
  int32_t t = phase <= 128 ? phase : 255 - phase;
  if (t > 84) t = 84;
  const float product = static_cast<float>(t * saturation);
  return 1.0f - product * 2.3342671e-05f;
}

// A non-negative remainder, so that odd inputs still land on the wheel.
int32_t WheelPhase(int32_t value) {
  const int32_t phase = value % 256;
  return phase < 0 ? phase + 256 : phase;
}

}  // namespace

Colour HueColour(int32_t hue, int32_t saturation) {
  // The first phase is the hue itself, so a hue of 256 gives t = −1 there.
  const int32_t p1 = hue;
  const int32_t p2 = WheelPhase(p1 + 84);
  const int32_t p3 = WheelPhase(p2 + 84);
  Colour c;
  c.red = HueComponent(p1, saturation);
  c.green = HueComponent(p2, saturation);
  c.blue = HueComponent(p3, saturation);
  return c;
}

}  // namespace lv
