// The software back-end of the rendering device: surfaces in memory and our
// own rasteriser. It can be told to fail at one creation step, so that the
// set-up failure paths can be exercised.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device/device.h"
#include "platform/device/raster.h"

namespace lv::gfx {

// The largest surface the back-end makes: 16384 pixels a side and 2^26
// pixels in all (256 MiB at 32 bits a pixel). Sizes are checked against it
// before anything is allocated.
inline constexpr int32_t kMaxSurfaceSide = 16384;
inline constexpr int64_t kMaxSurfacePixels = int64_t{1} << 26;
constexpr bool FitsSurfaceLimit(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         width * height <= kMaxSurfacePixels;
}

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
  // With a budget, a frame is shaded on as few of the threads as the last
  // one's work suggests can shade it within budgetUs microseconds, so that
  // light frames cost less CPU in all; 0 shades every frame on every thread.
  int32_t threadBudgetUs = 0;
};

// The threads that a device asked for `requested` threads draws on: that
// many (at most 64), or as many as the process may run on for 0 or less.
int32_t DrawingThreadCount(int32_t requested);

std::unique_ptr<DriverFactory> CreateSoftwareDriverFactory(const SoftwareDriverOptions& options);

}  // namespace lv::gfx
