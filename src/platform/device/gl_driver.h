// The GL back-end of the rendering device: surfaces stay in memory as the
// software back-end's are (textures are drawn by the canvas and uploaded
// once, at their first bind), and the device draws into an off-screen
// colour buffer of the render surface's size through OpenGL or OpenGL ES.
// Presentation draws that buffer into the window's EGL surface where the
// context has one, and otherwise reads it back and shows the pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/device.h"
#include "platform/device/gl_context.h"
#include "platform/device/software_driver.h"

namespace lv::gfx {

struct GlDriverOptions {
  // The size of "the screen": the primary surface, and so the render surface.
  int32_t screenWidth = 800;
  int32_t screenHeight = 600;
  GlApi api = GlApi::Any;
  // Read back and show the pixels even where the window could take the
  // frames itself.
  bool readBack = false;
  // Set for the automatic choice: where no GL device can be made after
  // all, the driver draws with a software device of these options instead,
  // quietly, and the note says so.
  bool fallBackToSoftware = false;
  SoftwareDriverOptions software;
  // FailPoint::CreateDevice makes the GL device's own creation fail, so
  // that the paths after it can be exercised without taking GL away.
  FailPoint failAt = FailPoint::None;
};

// Every driver of the factory writes into *note (which must outlive them,
// and may be null) what the last device it made runs on, for the stats:
// e.g. "gl (llvmpipe (LLVM 15.0.6, 256 bits), OpenGL ES 3.0, read back)";
// or why none could be made.
std::unique_ptr<DriverFactory> CreateGlDriverFactory(const GlDriverOptions& options, std::string* note);

}  // namespace lv::gfx
