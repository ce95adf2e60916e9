/*
 * Reduces raw device state values to what can matter on surfaces without alpha: a blend factor
 * with destination alpha replaced by its constant, and a yes or no on whether stage 0 takes its
 * alpha from the vertices. The surface makers differ in whether they store pixels, and HasPixels
 * tells whether that storage is there.
 */
#include "platform/device/device_states.h"

namespace lv::gfx {
namespace {

constexpr uint32_t kBlendDestAlpha = 7;
constexpr uint32_t kBlendInvDestAlpha = 8;
constexpr uint32_t kTopDisable = 1;
constexpr uint32_t kTopSelectArg1 = 2;
constexpr uint32_t kTopSelectArg2 = 3;
constexpr uint32_t kTaCurrent = 1;
constexpr uint32_t kTaSelectMask = 0x0F;

bool DiffuseArg(uint32_t arg) {
  // The low four bits select the source and the mask drops the modifier bits above them, so 0x10
  // still reads as diffuse. At stage 0 the current colour is the diffuse colour, as no stage
  // precedes it.
  const uint32_t a = arg & kTaSelectMask;
  return a == kTaDiffuse || a == kTaCurrent;
}

}  // namespace

BlendFactor ToBlendFactor(uint32_t value) {
  switch (value) {
    case static_cast<uint32_t>(BlendFactor::Zero):
    // With destination alpha fixed at one, its inverse is zero.
    case kBlendInvDestAlpha:
      return BlendFactor::Zero;
    case static_cast<uint32_t>(BlendFactor::SrcAlpha):
      return BlendFactor::SrcAlpha;
    case static_cast<uint32_t>(BlendFactor::InvSrcAlpha):
      return BlendFactor::InvSrcAlpha;
    case static_cast<uint32_t>(BlendFactor::One):
    case kBlendDestAlpha:
    default:
      return BlendFactor::One;
  }
}

void StageAlpha::Set(uint32_t stage, TextureStageState state, uint32_t value) {
  if (stage != 0) return;
  switch (state) {
    case TextureStageState::AlphaOp:
      op = value;
      break;
    case TextureStageState::AlphaArg1:
      arg1 = value;
      break;
    case TextureStageState::AlphaArg2:
      arg2 = value;
      break;
    case TextureStageState::MagFilter:
    case TextureStageState::MinFilter:
      break;  // always bilinear
  }
}

bool StageAlpha::FromDiffuse() const {
  switch (op) {
    case kTopDisable:
      return true;
    case kTopSelectArg1:
      return DiffuseArg(arg1);
    case kTopSelectArg2:
      return DiffuseArg(arg2);
    default:
      // One diffuse argument is enough: in a modulate the texture's alpha counts as one, so the
      // product is the diffuse alpha.
      return DiffuseArg(arg1) || DiffuseArg(arg2);
  }
}

std::unique_ptr<Surface> MakeMemorySurface(SurfaceKind kind, TextureRole role, int32_t width, int32_t height) {
  auto s = std::make_unique<Surface>();
  s->kind = kind;
  s->role = role;
  s->width = width;
  s->height = height;
  // Widened before multiplying, as 65536 x 65536 would overflow int32.
  s->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  return s;
}

std::unique_ptr<Surface> MakePrimarySurface(int32_t width, int32_t height) {
  auto s = std::make_unique<Surface>();
  s->kind = SurfaceKind::Primary;
  s->width = width;
  s->height = height;
  return s;
}

bool HasPixels(const Surface& s) {
  // A primary surface has a size but an empty pixel vector, so it fails the last test.
  return s.width > 0 && s.height > 0 && s.pixels.size() >= static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
}

}  // namespace lv::gfx
