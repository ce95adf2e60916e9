// A point or direction in world space, three single-precision floats.
#pragma once

namespace lv {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

}  // namespace lv
