// The software back-end of the rendering device: surfaces in memory and our
// own rasteriser. It can be told to fail at one creation step, so that the
// set-up failure paths can be exercised.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device/device.h"
#include "platform/device/raster.h"

namespace lv::gfx {

enum class FailPoint {
  None,
  CreateDriver,
  SetCooperativeLevel,
  CreatePrimarySurface,
  GetSurfaceDesc,
  CreateRenderSurface,
  CreateSpriteTexture,
  CreateLogoTexture,
  QueryDirect3D,
  CreateDevice,
};

struct SoftwareDriverOptions {
  // The size of "the screen": the primary surface, and so the render surface.
  int32_t screenWidth = 800;
  int32_t screenHeight = 600;
  FailPoint failAt = FailPoint::None;
  // The rasteriser's pixel pipelines; Best picks the fastest this processor
  // runs. Every level draws the same pixels.
  RasterLevel rasterLevel = RasterLevel::Best;
};

std::unique_ptr<DriverFactory> CreateSoftwareDriverFactory(const SoftwareDriverOptions& options);

}  // namespace lv::gfx
