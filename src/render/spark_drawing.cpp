/*
 * Turns the spark pool into sprite batches for one pass, direct or mirrored. DrawSparks walks the
 * slots in fixed groups; ShapeSpark projects a spark's present and previous positions, rejects
 * what cannot be seen and fills a SpriteShape, which WriteSpriteVertices turns into eight
 * vertices. Those writes leave texture coordinates alone, so the batch arrays must already hold
 * them. The pool is just read.
 */
#include "render/spark_drawing.h"

#include <algorithm>
#include <cmath>

#include "render/blend_modes.h"

namespace lv {
namespace {

// Tied to the buffers: 64 sprites of 8 vertices fill the 512 of a batch, and 12 indices each use
// all 768 of the index buffer.
constexpr int32_t kGroupSize = 64;
// The pool size must be a multiple of the group size, or the slots left over would not be drawn.
constexpr int32_t kGroups = SparkPoolSize / kGroupSize;

// The light settings are range-checked when read; a record built by hand
// must still not divide by zero.
int32_t LightSetting(int32_t value) { return std::clamp(value, 1, 8); }

}  // namespace

// With LightRange 3 and LightPower 4 the direct pass gets scale 3 and divisor 4, the mirrored one
// 6 and 8. Power is at most 8, so the divisor is at least 2 and can be divided by.
SparkPass MakeSparkPass(float sign, const EngineParams& params) {
  SparkPass pass;
  pass.mirror = sign == -1.0f;
  const int32_t range = LightSetting(params.LightRange);
  const uint32_t power = static_cast<uint32_t>(LightSetting(params.LightPower));
  pass.glowScale = static_cast<float>(pass.mirror ? 2 * range : range);
  pass.glowDivisor = static_cast<int32_t>((pass.mirror ? 32u : 16u) / power);
  return pass;
}

uint32_t SparkCoreAlpha(int32_t brightness, bool mirror) {
  if (mirror) {
    // 2047 >> 3 is 255, but 2048 >> 3 is 256, whose low byte is 0; without this test the brightest
    // sparks would vanish.
    if (brightness >= 2048) return 255;
    return static_cast<uint32_t>(brightness >> 3) & 0xFFu;
  }
  if (brightness > 255) return 255;
  return static_cast<uint32_t>(brightness) & 0xFFu;
}

uint32_t SparkGlowAlpha(int32_t brightness, int32_t glowDivisor) {
  // Division rounds towards zero: with divisor 4, a brightness of -3 gives 0, while -4 gives -1
  // and so 255.
  const int32_t quotient = brightness / glowDivisor;
  if (quotient > 255 || quotient < 0) return 255;
  return static_cast<uint32_t>(quotient);
}

bool ShapeSpark(const Spark& spark, float sign, const Matrix& viewProjection, const ScreenFrame& frame,
                const SparkPass& pass, SpriteShape& shape) {
  const ClipPoint now = ProjectPoint(viewProjection, spark.pos.x, sign * spark.pos.y, spark.pos.z);
  if (!UsableForSprite(now)) return false;
  const float sx = now.x / now.w;
  const float sy = now.y / now.w;
  const float w = now.w;

  // Steps back by one tick of velocity; the difference on screen gives the sprite's direction and
  // its streak.
  const ClipPoint before = ProjectPoint(viewProjection, spark.pos.x - spark.vel.x,
                                        sign * spark.pos.y - sign * spark.vel.y, spark.pos.z - spark.vel.z);
  if (!UsableForSprite(before)) return false;
  const float dx = before.x / before.w - sx;
  const float dy = before.y / before.w - sy;

  const float len = sqrtf(dx * dx + dy * dy);
  if (!(len > 0.0f)) return false;  // no motion on screen (or NaN)

  // Dividing by D cancels len, so motion sets the direction and size / (2w) the length: size 100
  // at w 2000 gives 0.025, or 7.5 pixels when A is 300.
  const float D = len / static_cast<float>(spark.size) * w * 2.0f;
  const float ux = dx / D;
  const float uy = dy / D;
  // A whole-number shift, so a size below 32 has no streak and 64 gives two ticks' worth.
  const float streak = static_cast<float>(spark.size >> 5);
  const float tx = streak * dx;
  const float ty = streak * dy;

  // The glow's corners are its half-diagonal and the same turned by 90 degrees, so the larger
  // component is its reach on both axes.
  const float e = pass.glowScale * std::max(std::fabs(ux), std::fabs(uy));
  if (sx + e < -frame.aspect || sx - e > frame.aspect || sy + e < -1.0f || sy - e > 1.0f) return false;

  shape.X = sx * frame.A + frame.B;
  shape.Y = sy * frame.A + frame.A;
  shape.hx = ux * frame.A;
  shape.hy = uy * frame.A;
  const float gx = tx * frame.A;
  const float gy = ty * frame.A;
  // Reads hx and hy, which must be set by now.
  SetGlow(shape, pass.glowScale, gx, gy);
  shape.rhw = 1.0f / w;
  shape.rhwTrail = 1.0f / before.w;

  const uint32_t rgb = static_cast<uint32_t>(spark.red) * 65536u + static_cast<uint32_t>(spark.green) * 256u +
                       static_cast<uint32_t>(spark.blue);
  shape.core = (SparkCoreAlpha(spark.brightness, pass.mirror) << 24) + rgb;
  shape.glow = (SparkGlowAlpha(spark.brightness, pass.glowDivisor) << 24) + rgb;
  return true;
}

void DrawSparks(const PassTargets& targets, const SparkPool& pool, const EngineParams& params, float sign) {
  if (targets.device == nullptr) return;
  gfx::Device& device = *targets.device;
  const ScreenFrame& frame = targets.frame;
  const Matrix& viewProjection = targets.viewProjection;
  const SparkPass pass = MakeSparkPass(sign, params);

  device.BeginScene();
  SetAdditiveBlend(device);
  device.SetTexture(0, targets.spriteTexture);
  for (int32_t group = 0; group < kGroups; ++group) {
    auto& vertices = (group / 2) % 2 == 0 ? *targets.batchVerticesA : *targets.batchVerticesB;
    uint32_t drawn = 0;
    for (int32_t slot = group * kGroupSize; slot < (group + 1) * kGroupSize; ++slot) {
      const Spark& spark = pool.sparks[static_cast<size_t>(slot)];
      if (spark.kind < 0) continue;
      SpriteShape shape;
      if (!ShapeSpark(spark, sign, viewProjection, frame, pass, shape)) continue;
      // Skipped slots leave no gap, so the shared indices fit from the start of the batch.
      WriteSpriteVertices(&vertices[drawn * 8], shape);
      ++drawn;
    }
    device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, vertices.data(),
                                drawn * 8, targets.quadIndices->data(), drawn * 12);
  }
  device.EndScene();
}

}  // namespace lv
