// The state dump of a display run: counters, random source, camera,
// matrices, and every shell and spark in use, one line each.
//
//   state 1
//   frames <n>
//   ticks <SimulationTicks>
//   rng <state>
//   launchCountdown <n>
//   sparkCursor <n>
//   camera <angle> <distance> <distance target> <height> <height target> <wander countdown>
//   view <16 elements by row>
//   projection <16 elements by row>
//   shell <slot> <pattern> <pos xyz> <colour rgb> <vel xyz> <fuse> <brightness>
//   spark <slot> <kind> <size> <red> <green> <blue> <pos xyz> <vel xyz> <brightness> <life> <thrust xyz>
#pragma once

#include <cstdint>
#include <string>

#include "render/display.h"

namespace lv {

std::string FormatStateDump(const Display& display, uint32_t framesComposed);

}  // namespace lv
