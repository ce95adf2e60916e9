// The two blend modes every drawing pass chooses between. Each sets the three
// render states and the three alpha stage states that make them.
#pragma once

#include "platform/device/device.h"

namespace lv {

// Source alpha, one: light adds up.
void SetAdditiveBlend(gfx::Device& device);
// Source alpha, inverse source alpha: a translucent layer over what is there.
void SetAlphaBlend(gfx::Device& device);

}  // namespace lv
