// Drawing what is not a spark: the translucent water surface (direct pass
// only) and each climbing shell as a core and glow sprite with a long streak.
#pragma once

#include <cstdint>

#include "math/matrix.h"
#include "render/pass_targets.h"
#include "render/screen_projection.h"
#include "render/sprite_vertices.h"
#include "settings/settings_record.h"
#include "shells/shell_table.h"

namespace lv {

// What changes between the direct pass and the mirrored pass.
struct ShellPass {
  bool mirror = false;      // only for a sign of exactly -1
  float glowScale = 0;      // L: LightRange, doubled when mirrored
  float coreFactor = 0;     // f1: 1/255, or 1/4080 when mirrored
  float glowFactor = 0;     // f2: 1/4080, or 1/8160 when mirrored
  int32_t lightPower = 1;
};

ShellPass MakeShellPass(float sign, const EngineParams& params);

// trunc(255 x value) with value limited to 0..1 (NaN counts as 0).
uint32_t UnitToByte(float value);

// The sprite of one shell in one pass; false when it is not drawn (too near
// or behind the eye now or one tick ago, or not moving on screen).
bool ShapeShell(const Shell& shell, float sign, const Matrix& viewProjection, const ScreenFrame& frame,
                const ShellPass& pass, SpriteShape& shape);

// The water (256 squares of 5000 x 5000 over -40000..40000 in x and z, only
// for a sign of exactly +1 and WaterDraw 1), then every shell in flight in one
// indexed draw.
void DrawWaterAndShells(const PassTargets& targets, const ShellTable& table, const EngineParams& params,
                        float sign);

}  // namespace lv
