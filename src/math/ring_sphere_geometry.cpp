#include "math/ring_sphere_geometry.h"

#include <math.h>

#include "math/truncation.h"

namespace lv {

int32_t RingCount(float qualityScale, float ringBase) { return TruncToInt32Saturating(qualityScale * ringBase); }

int32_t SparksOnRing(int32_t rings, int32_t i) {
  if (rings <= 0) return 0;
  const float n = static_cast<float>(rings);
  // 3.1415 here, a little short of pi, so the counts come out slightly lopsided.
  const float angle = static_cast<float>(i) * (3.1415f / n);
  return TruncToInt32Saturating(sinf(angle) * n * 2.0f);
}

uint8_t ColourByte(float component) {
  return static_cast<uint8_t>(static_cast<uint32_t>(TruncToInt32Saturating(component * 255.0f)) & 0xFFu);
}

Vec3 RingDirection(const BurstOrientation& o, float sinTheta, float cosTheta, float phi) {
  const float x0 = cosf(phi) * sinTheta;
  const float y0 = cosTheta;
  const float z0 = sinf(phi) * sinTheta;
  // Spin by alpha about the local y axis, then tilt by beta about z.
  const float x1 = x0 * o.cosAlpha - z0 * o.sinAlpha;
  const float z1 = x0 * o.sinAlpha + z0 * o.cosAlpha;
  return {x1 * o.cosBeta - y0 * o.sinBeta, x1 * o.sinBeta + y0 * o.cosBeta, z1};
}

}  // namespace lv
