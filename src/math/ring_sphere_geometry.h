// The geometry of a ring sphere: latitude rings on a sphere of directions,
// their spark counts and the turn into a burst's orientation. Bursts and the
// small sphere that a Sphere spark bursts into are both built from it, spark
// by spark, so it is all inline.
#pragma once

#include <math.h>

#include <cstdint>

#include "math/truncation.h"
#include "math/vec3.h"

namespace lv {

// Number of rings: trunc(qualityScale × ringBase) in single precision.
inline int32_t RingCount(float qualityScale, float ringBase) {
  return TruncToInt32Saturating(qualityScale * ringBase);
}

// Sparks on ring i of a sphere of `rings` rings (i = 0..rings):
// trunc(sin(i × (3.1415 / rings)) × rings × 2).
inline int32_t SparksOnRing(int32_t rings, int32_t i) {
  if (rings <= 0) return 0;
  const float n = static_cast<float>(rings);
  // 3.1415 here, a little short of pi, so the counts come out slightly lopsided.
  const float angle = static_cast<float>(i) * (3.1415f / n);
  return TruncToInt32Saturating(sinf(angle) * n * 2.0f);
}

// A colour component as a byte: the low 8 bits of trunc(component × 255).
inline uint8_t ColourByte(float component) {
  return static_cast<uint8_t>(static_cast<uint32_t>(TruncToInt32Saturating(component * 255.0f)) & 0xFFu);
}

// cos and sin of the burst's two turning angles, each held as a float.
struct BurstOrientation {
  float cosAlpha = 1, sinAlpha = 0;
  float cosBeta = 1, sinBeta = 0;
};

// The direction of the spark at angle phi on the ring of polar angle theta
// (given as its sine and cosine), spun by alpha about the sphere's axis and
// tilted by beta in the plane of x and y. Its length is 1.
inline Vec3 RingDirection(const BurstOrientation& o, float sinTheta, float cosTheta, float phi) {
  const float x0 = cosf(phi) * sinTheta;
  const float y0 = cosTheta;
  const float z0 = sinf(phi) * sinTheta;
  // Spin by alpha about the local y axis, then tilt by beta about z.
  const float x1 = x0 * o.cosAlpha - z0 * o.sinAlpha;
  const float z1 = x0 * o.sinAlpha + z0 * o.cosAlpha;
  return {x1 * o.cosBeta - y0 * o.sinBeta, x1 * o.sinBeta + y0 * o.cosBeta, z1};
}

}  // namespace lv
