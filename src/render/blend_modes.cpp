/*
 * Both modes go through SetBlend and differ only in the destination factor; as each call writes
 * the same six states, switching modes carries nothing over from the previous one.
 */
#include "render/blend_modes.h"

namespace lv {
namespace {

void SetBlend(gfx::Device& device, gfx::BlendFactor destination) {
  device.SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  device.SetRenderState(gfx::RenderState::SrcBlend, static_cast<uint32_t>(gfx::BlendFactor::SrcAlpha));
  device.SetRenderState(gfx::RenderState::DestBlend, static_cast<uint32_t>(destination));
  // Texture alpha times diffuse alpha, so vertices can fade a whole texture.
  device.SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::kTopModulate);
  device.SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::kTaTexture);
  device.SetTextureStageState(0, gfx::TextureStageState::AlphaArg2, gfx::kTaDiffuse);
}

}  // namespace

void SetAdditiveBlend(gfx::Device& device) { SetBlend(device, gfx::BlendFactor::One); }

void SetAlphaBlend(gfx::Device& device) { SetBlend(device, gfx::BlendFactor::InvSrcAlpha); }

}  // namespace lv
