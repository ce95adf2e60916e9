// A colour as three float components, and the colour wheel that gives shells
// and bursts their colours.
#pragma once

#include <cstdint>

namespace lv {

struct Colour {
  float red = 0, green = 0, blue = 0;
};

// The wheel colour of hue 0..255, paled towards white as saturation falls.
Colour HueColour(int32_t hue, int32_t saturation);

}  // namespace lv
