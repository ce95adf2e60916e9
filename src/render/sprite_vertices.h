// The eight screen vertices of one spark or shell sprite: a core square with
// its diagonal along the on-screen motion, and a glow square around it whose
// trailing corner may be pulled back into a streak.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/device/device.h"

namespace lv {

struct SpriteShape {
  float X = 0, Y = 0;     // centre in pixels
  float hx = 0, hy = 0;   // core half-diagonal, pointing backwards
  float hLx = 0, hLy = 0; // glow half-diagonal
  float Tx = 0, Ty = 0;   // trailing corner of the glow
  float rhw = 0;          // at the current position
  float rhwTrail = 0;     // at the position one tick ago (trailing corner only)
  uint32_t core = 0;      // ARGB
  uint32_t glow = 0;      // ARGB
};

// Sets the glow from the core half-diagonal, scaled by glowScale, and the
// glow's trailing corner: the streak (gx, gy) unless the glow square reaches
// further in x; on a tie the streak.
inline void SetGlow(SpriteShape& s, float glowScale, float gx, float gy) {
  s.hLx = s.hx * glowScale;
  s.hLy = s.hy * glowScale;
  if (std::fabs(gx) < std::fabs(s.hLx)) {
    s.Tx = s.hLx;
    s.Ty = s.hLy;
  } else {
    s.Tx = gx;
    s.Ty = gy;
  }
}

// Writes x, y, rhw and diffuse of v[0..7]; every other field is left alone.
inline void WriteSpriteVertices(gfx::ScreenVertex* v, const SpriteShape& s) {
  v[0].x = s.X + s.hx;  v[0].y = s.Y + s.hy;  v[0].rhw = s.rhw;      v[0].diffuse = s.core;
  v[1].x = s.X - s.hy;  v[1].y = s.Y + s.hx;  v[1].rhw = s.rhw;      v[1].diffuse = s.core;
  v[2].x = s.X + s.hy;  v[2].y = s.Y - s.hx;  v[2].rhw = s.rhw;      v[2].diffuse = s.core;
  v[3].x = s.X - s.hx;  v[3].y = s.Y - s.hy;  v[3].rhw = s.rhw;      v[3].diffuse = s.core;
  v[4].x = s.X + s.Tx;  v[4].y = s.Y + s.Ty;  v[4].rhw = s.rhwTrail; v[4].diffuse = s.glow;
  v[5].x = s.X - s.hLy; v[5].y = s.Y + s.hLx; v[5].rhw = s.rhw;      v[5].diffuse = s.glow;
  v[6].x = s.X + s.hLy; v[6].y = s.Y - s.hLx; v[6].rhw = s.rhw;      v[6].diffuse = s.glow;
  v[7].x = s.X - s.hLx; v[7].y = s.Y - s.hLy; v[7].rhw = s.rhw;      v[7].diffuse = s.glow;
}

// The sprite texture's corners in vertex order: (0,0), (1,0), (0,1), (1,1).
inline float CornerU(int corner) { return (corner & 1) ? 1.0f : 0.0f; }
inline float CornerV(int corner) { return (corner & 2) ? 1.0f : 0.0f; }

}  // namespace lv
