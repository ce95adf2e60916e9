// Drawing the sparks: two additive sprites per live spark, a core turned along
// its on-screen motion and a larger glow with a streak; with the sign -1 the
// same pass draws the reflection in the water, dimmer and wider.
#pragma once

#include <cstdint>

#include "math/matrix.h"
#include "render/pass_targets.h"
#include "render/screen_projection.h"
#include "render/sprite_vertices.h"
#include "settings/settings_record.h"
#include "sparks/spark_pool.h"

namespace lv {

// What changes between the direct pass and the mirrored pass.
struct SparkPass {
  bool mirror = false;  // only for a sign of exactly -1
  float glowScale = 0;  // L: LightRange, doubled when mirrored
  int32_t glowDivisor = 1;  // k: 16 / LightPower, 32 / LightPower when mirrored
};

SparkPass MakeSparkPass(float sign, const EngineParams& params);

// Core alpha: brightness above 255 is opaque in the direct pass; below that
// the low 8 bits show, so a negative brightness wraps. The mirrored pass uses
// brightness / 8 the same way and is opaque from 2048.
uint32_t SparkCoreAlpha(int32_t brightness, bool mirror);
// Glow alpha: brightness / k, opaque when that is above 255 or negative.
uint32_t SparkGlowAlpha(int32_t brightness, int32_t glowDivisor);

// The sprite of one spark in one pass; false when it is not drawn (too near
// or behind the eye now or one tick ago, not moving on screen, or outside).
bool ShapeSpark(const Spark& spark, float sign, const Matrix& viewProjection, const ScreenFrame& frame,
                const SparkPass& pass, SpriteShape& shape);

// The pool in 64 groups of 64 slots, one indexed draw per group, alternating
// between BatchVerticesA and BatchVerticesB every two groups.
void DrawSparks(const PassTargets& targets, const SparkPool& pool, const EngineParams& params, float sign);

}  // namespace lv
