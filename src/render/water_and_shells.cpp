/*
 * Draws the water surface and the shells of one pass into screen-space vertices.
 * DrawWaterAndShells derives the pass constants from the sign, draws the water if wanted, then
 * lets ShapeShell turn each shell in use into a sprite and sends all the sprites in one indexed
 * draw. Both steps share the shell vertex buffer: the water uses its first four vertices as
 * scratch space, so it must be finished before the shells are written.
 */
#include "render/water_and_shells.h"

#include <algorithm>
#include <cmath>

#include "render/blend_modes.h"

namespace lv {
namespace {

constexpr int32_t kWaterExtent = 40000;
constexpr int32_t kWaterStep = 5000;
constexpr uint32_t kWaterColour = 0x40000080u;  // alpha 64, blue 128

int32_t LightSetting(int32_t value) { return std::clamp(value, 1, 8); }

// Sets only depth and texture coordinates; position, rhw and colour are left to the caller.
void SetQuadCorners(gfx::ScreenVertex* v) {
  for (int corner = 0; corner < 4; ++corner) {
    v[corner].z = 1.0f;
    v[corner].u = CornerU(corner);
    v[corner].v = CornerV(corner);
  }
}

// The surface lies at y = 0. A is both the scale and the vertical centre, while B is the
// horizontal centre.
void ProjectWaterCorner(gfx::ScreenVertex& v, const Matrix& m, const ScreenFrame& frame, int32_t x, int32_t z) {
  const ClipPoint p = ProjectPoint(m, static_cast<float>(x), 0.0f, static_cast<float>(z));
  v.x = p.x / p.w * frame.A + frame.B;
  v.y = p.y / p.w * frame.A + frame.A;
  v.rhw = 1.0f / p.w;
  v.diffuse = kWaterColour;
}

// Every square overwrites the same four vertices, whose z, u and v the caller has already set with
// SetQuadCorners.
void DrawWater(const PassTargets& targets, gfx::Device& device, const Matrix& m, const ScreenFrame& frame) {
  gfx::ScreenVertex* v = targets.shellVertices->data();
  device.BeginScene();
  for (int32_t z0 = -kWaterExtent; z0 < kWaterExtent; z0 += kWaterStep) {
    for (int32_t x0 = -kWaterExtent; x0 < kWaterExtent; x0 += kWaterStep) {
      ProjectWaterCorner(v[0], m, frame, x0, z0);
      ProjectWaterCorner(v[1], m, frame, x0 + kWaterStep, z0);
      ProjectWaterCorner(v[2], m, frame, x0, z0 + kWaterStep);
      ProjectWaterCorner(v[3], m, frame, x0 + kWaterStep, z0 + kWaterStep);
      SetAlphaBlend(device);
      device.SetTexture(0, nullptr);
      device.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::kScreenVertexFormat, v, 4);
    }
  }
  device.EndScene();
}

}  // namespace

ShellPass MakeShellPass(float sign, const EngineParams& params) {
  ShellPass pass;
  pass.mirror = sign == -1.0f;
  const int32_t range = LightSetting(params.LightRange);
  // A LightRange of 3 gives 3 in the direct pass and 6 in the mirrored one.
  pass.glowScale = static_cast<float>(pass.mirror ? 2 * range : range);
  // At brightness 255 the core's alpha is 255 in the direct pass but 15 in the mirrored one (255 /
  // 4080 = 0.0625, times 255, truncated).
  pass.coreFactor = pass.mirror ? 2.4509805e-04f : 3.9215689e-03f;
  pass.glowFactor = pass.mirror ? 1.2254903e-04f : 2.4509805e-04f;
  pass.lightPower = LightSetting(params.LightPower);
  return pass;
}

uint32_t UnitToByte(float value) {
  // Both comparisons fail for NaN, which therefore ends as 0 and never reaches the integer cast.
  const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
  return static_cast<uint32_t>(255.0f * clamped);
}

// Projects the shell's position now and one tick ago; the difference on screen gives the sprite
// its direction and the glow its length. The sign flips y in both projections, which mirrors the
// shell in the water plane. On a false return shape has not been written.
bool ShapeShell(const Shell& shell, float sign, const Matrix& viewProjection, const ScreenFrame& frame,
                const ShellPass& pass, SpriteShape& shape) {
  const ClipPoint now = ProjectPoint(viewProjection, shell.pos.x, sign * shell.pos.y, shell.pos.z);
  if (!UsableForSprite(now)) return false;
  const float sx = now.x / now.w;
  const float sy = now.y / now.w;
  // The factor is about 1/1536, so wk is 1 at w = 1536 and 2 at w = 3072, which halves the core
  // there.
  const float wk = now.w * 6.5104169e-04f;

  const ClipPoint before = ProjectPoint(viewProjection, shell.pos.x - shell.vel.x,
                                        (shell.pos.y - shell.vel.y) * sign, shell.pos.z - shell.vel.z);
  if (!UsableForSprite(before)) return false;
  const float dx = before.x / before.w - sx;
  const float dy = before.y / before.w - sy;

  const float len = sqrtf(dx * dx + dy * dy);
  // Must come before the divisions by len below; the negated test catches NaN as well as 0.
  if (!(len > 0.0f)) return false;  // no motion on screen (or NaN)

  // A unit vector from the present position towards the previous one, scaled down with distance.
  const float ux = dx / len / wk;
  const float uy = dy / len / wk;
  // The streak is 16 times the last tick's movement on screen.
  const float tx = 16.0f * dx;
  const float ty = 16.0f * dy;
  // Both vectors point the same way, so their x parts stand in for their lengths. When dx is 0 the
  // test is false and the streak vector is taken.
  const bool coreReachesFurther = std::fabs(tx) < std::fabs(ux);
  const float gx = coreReachesFurther ? ux : tx;
  const float gy = coreReachesFurther ? uy : ty;

  shape.X = sx * frame.A + frame.B;
  shape.Y = sy * frame.A + frame.A;
  shape.hx = ux * frame.A / 2.0f;
  shape.hy = uy * frame.A / 2.0f;
  const float Gx = gx * frame.A;
  const float Gy = gy * frame.A;
  SetGlow(shape, pass.glowScale, Gx, Gy);
  shape.rhw = 1.0f / now.w;
  // The trail gets the depth of the previous position, not the present one.
  shape.rhwTrail = 1.0f / before.w;

  // Packs the colour as 0xRRGGBB: (1.0, 0.5, 0) becomes 0xFF7F00.
  const uint32_t rgb = UnitToByte(shell.colour.red) * 65536u + UnitToByte(shell.colour.green) * 256u +
                       UnitToByte(shell.colour.blue);
  const float b = static_cast<float>(shell.brightness);
  const float glowLight = static_cast<float>(pass.lightPower * shell.brightness);
  // The colour stays below 2^24, so adding the alpha byte cannot carry. The glow's alpha also
  // grows with LightPower: 8 at brightness 255 gives 2040 / 4080, or 127, in the direct pass.
  shape.core = (UnitToByte(b * pass.coreFactor) << 24) + rgb;
  shape.glow = (UnitToByte(glowLight * pass.glowFactor) << 24) + rgb;
  return true;
}

// The buffers in targets must have room for 8 vertices and 12 indices for each shell that can be
// drawn.
void DrawWaterAndShells(const PassTargets& targets, const ShellTable& table, const EngineParams& params,
                        float sign) {
  if (targets.device == nullptr) return;
  gfx::Device& device = *targets.device;
  const ScreenFrame& frame = targets.frame;
  const Matrix& viewProjection = targets.viewProjection;
  const ShellPass pass = MakeShellPass(sign, params);
  gfx::ScreenVertex* vertices = targets.shellVertices->data();
  SetQuadCorners(vertices);

  if (sign == 1.0f && params.WaterDraw == 1) DrawWater(targets, device, viewProjection, frame);

  uint32_t drawn = 0;
  for (const Shell& shell : table.shells) {
    if (shell.pattern < 0) continue;
    SpriteShape shape;
    // A skipped shell does not advance drawn, so the sprites stay packed without gaps in both
    // buffers.
    if (!ShapeShell(shell, sign, viewProjection, frame, pass, shape)) continue;
    gfx::ScreenVertex* v = vertices + drawn * 8;
    WriteSpriteVertices(v, shape);
    SetQuadCorners(v);
    SetQuadCorners(v + 4);
    uint16_t* indices = targets.shellIndices->data() + drawn * 12;
    // Indices are 16 bits wide, which is enough for 8192 sprites of 8 vertices.
    const uint16_t n = static_cast<uint16_t>(drawn * 8);
    // Two quads of two triangles each. For the third sprite n is 16, so its indices run 16, 17,
    // 18, 18, 17, 19 and then 20 to 23 in the same pattern.
    const uint16_t pattern[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 12; ++i) indices[i] = static_cast<uint16_t>(n + pattern[i]);
    ++drawn;
  }

  device.BeginScene();
  device.SetTexture(0, targets.spriteTexture);
  SetAdditiveBlend(device);
  device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, vertices, drawn * 8,
                              targets.shellIndices->data(), drawn * 12);
  device.EndScene();
}

}  // namespace lv
