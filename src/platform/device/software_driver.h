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
  // Threads that shade the device's frames, the caller's included: 1 draws
  // every call at once on the caller's thread, 0 picks as many as the
  // process may run on (AutomaticThreadCount). Every count draws the same
  // pixels.
  int32_t threads = 1;
  // Rows of the bands the threads shade; 0 for the measured default.
  int32_t bandRows = 0;
};

std::unique_ptr<DriverFactory> CreateSoftwareDriverFactory(const SoftwareDriverOptions& options);

}  // namespace lv::gfx
