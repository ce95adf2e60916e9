// The trace back-end: a decorator around any driver that records the device
// calls of one frame as text and forwards every call to the driver it wraps,
// so that one run can both draw and trace.
//
//   trace 1
//   frame <n>
//   scene begin
//   draw <strip|list> tex=<none|sprite|logo> blend=<add|alpha> verts=<n> indices=<m>
//   v <x> <y> <z> <rhw> <diffuse> <u> <v>      (n lines)
//   scene end
//   present <blt|copy> <width> <height>
//
// Floats as printf("%.9g"), colours as 8 lowercase hex digits. Draws without
// vertices are left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/device.h"

namespace lv::gfx {

// Appends printf("%.9g", (double)value): exact for every float, -0 as "-0".
void AppendFloat(std::string& out, float value);

// The text of the trace. Nothing is recorded until BeginFrame.
class TraceRecorder {
 public:
  TraceRecorder();

  // Starts the trace afresh for frame number frameNumber (counting from 1).
  void BeginFrame(uint32_t frameNumber);
  void Stop() { recording_ = false; }
  bool Recording() const { return recording_; }
  // "trace 1" and whatever was recorded since the last BeginFrame.
  const std::string& Text() const { return text_; }

  void Scene(bool begin);
  void Draw(bool indexed, TextureRole texture, bool additive, const ScreenVertex* vertices, uint32_t vertexCount,
            uint32_t indexCount);
  void Present(bool blt, int32_t width, int32_t height);

 private:
  std::string text_;
  bool recording_ = false;
};

// Wraps inner (which must outlive the result); the drivers and devices it
// makes report to recorder (which must outlive them).
std::unique_ptr<DriverFactory> CreateTraceDriverFactory(DriverFactory& inner, TraceRecorder& recorder);

}  // namespace lv::gfx
