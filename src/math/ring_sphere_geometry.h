// The geometry of a ring sphere: latitude rings on a sphere of directions,
// their spark counts and the turn into a burst's orientation. Bursts and the
// small sphere that a Sphere spark bursts into are both built from it.
#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace lv {

// Number of rings: trunc(qualityScale × ringBase) in single precision.
int32_t RingCount(float qualityScale, float ringBase);

// Sparks on ring i of a sphere of `rings` rings (i = 0..rings):
// trunc(sin(i × (3.1415 / rings)) × rings × 2).
int32_t SparksOnRing(int32_t rings, int32_t i);

// A colour component as a byte: the low 8 bits of trunc(component × 255).
uint8_t ColourByte(float component);

// cos and sin of the burst's two turning angles, each held as a float.
struct BurstOrientation {
  float cosAlpha = 1, sinAlpha = 0;
  float cosBeta = 1, sinBeta = 0;
};

// The direction of the spark at angle phi on the ring of polar angle theta
// (given as its sine and cosine), spun by alpha about the sphere's axis and
// tilted by beta in the plane of x and y. Its length is 1.
Vec3 RingDirection(const BurstOrientation& orientation, float sinTheta, float cosTheta, float phi);

}  // namespace lv
