// Taking world points to the screen the way both drawing passes do: through
// ViewMatrix x ProjectionMatrix in software, then around the centre of the
// client area, scaled by half its height on both axes.
#pragma once

#include <cstdint>

#include "render/camera.h"

namespace lv {

// A = half the client height, B = half the client width (float quotients,
// so an odd size gives a half); aspect = B / A bounds the visible x.
struct ScreenFrame {
  float A = 0;
  float B = 0;
  float aspect = 0;
};

inline ScreenFrame MakeScreenFrame(int32_t clientWidth, int32_t clientHeight) {
  ScreenFrame frame;
  frame.A = static_cast<float>(clientHeight) / 2.0f;
  frame.B = static_cast<float>(clientWidth) / 2.0f;
  frame.aspect = frame.B / frame.A;
  return frame;
}

// The clip-space x, y and w of a point; z is never needed.
struct ClipPoint {
  float x = 0;
  float y = 0;
  float w = 0;
};

// (x, y, z, 1) x m, summed in row order.
inline ClipPoint ProjectPoint(const Matrix& m, float x, float y, float z) {
  ClipPoint p;
  p.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  p.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  p.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
  return p;
}

// A point is usable for a sprite only when w is at least 1000; NaN is not.
inline bool UsableForSprite(const ClipPoint& p) { return p.w >= 1000.0f; }

}  // namespace lv
