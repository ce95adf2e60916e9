// What the drawing passes of one frame draw with, gathered once per frame by
// ComposeFrame: the device and sprite texture, the screen frame and camera
// product of that frame, and the index buffer and vertex arrays the passes
// fill. The record only points at storage the display holds.
#pragma once

#include <array>
#include <cstdint>

#include "math/matrix.h"
#include "platform/device/device.h"
#include "render/screen_projection.h"

namespace lv {

struct PassTargets {
  gfx::Device* device = nullptr;
  const gfx::Surface* spriteTexture = nullptr;
  ScreenFrame frame;
  Matrix viewProjection;  // ViewMatrix x ProjectionMatrix
  const std::array<uint16_t, 768>* quadIndices = nullptr;  // six per quad, four corners each
  // Scratch the passes overwrite: the sparks alternate between the two
  // batches, the water and shells use their own vertices and indices.
  std::array<gfx::ScreenVertex, 512>* batchVerticesA = nullptr;
  std::array<gfx::ScreenVertex, 512>* batchVerticesB = nullptr;
  std::array<gfx::ScreenVertex, 512>* shellVertices = nullptr;
  std::array<uint16_t, 768>* shellIndices = nullptr;
};

}  // namespace lv
