// What every back-end makes of the device's states, and the memory surfaces
// they share: the surfaces have no alpha, so destination alpha reads as one,
// and stage 0's alpha is either the diffuse alpha or opaque.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device/device.h"

namespace lv::gfx {

// A blend render state's value as the factor drawn; values the device takes
// but does not name draw as One.
BlendFactor ToBlendFactor(uint32_t value);

// Stage 0's alpha operation and arguments, as set.
struct StageAlpha {
  uint32_t op = 2;    // select argument 1
  uint32_t arg1 = kTaTexture;
  uint32_t arg2 = 1;  // the current colour

  // Takes AlphaOp, AlphaArg1 and AlphaArg2 of stage 0; ignores the rest.
  void Set(uint32_t stage, TextureStageState state, uint32_t value);
  // Textures have no alpha, so the stage's alpha is the diffuse alpha
  // whenever the operation reads the diffuse colour, and opaque otherwise.
  bool FromDiffuse() const;
};

// A surface of the size with zeroed pixels.
std::unique_ptr<Surface> MakeMemorySurface(SurfaceKind kind, TextureRole role, int32_t width, int32_t height);
// The primary surface of a screen of the size: its size alone, no pixels.
std::unique_ptr<Surface> MakePrimarySurface(int32_t width, int32_t height);
// Whether the surface holds all its pixels in memory.
bool HasPixels(const Surface& surface);

}  // namespace lv::gfx
