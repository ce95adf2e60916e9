// Which back-end draws: the GL device where the machine has a GPU with a
// hardware renderer, our threaded software rasteriser otherwise, or the one
// the user asked for.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/device/device.h"
#include "platform/device/software_driver.h"

namespace lv::gfx {

enum class DeviceKind { Auto, Gl, Software };

// "auto", "gl" or "software"; false for anything else.
bool ParseDeviceKind(std::string_view text, DeviceKind& kind);

// What the machine offers, as auto reads it; the defaults read the real one.
struct DeviceProbe {
  // A GPU's device node exists (/dev/dri/renderD*, /dev/nvidia0).
  bool (*hasGpuNode)() = nullptr;
  // The renderer of a GL context made for the probe and gone again; empty
  // with *error when none can be made.
  std::string (*renderer)(std::string* error) = nullptr;
};

struct DeviceChoice {
  std::unique_ptr<DriverFactory> drivers;
  bool gl = false;
  // For the stats: "software (no GPU: llvmpipe)"; for GL, what the device
  // runs on, filled in when it is made.
  std::shared_ptr<std::string> note;
};

// Whether a choice's note, as it stands after the run, says GL drew.
inline bool NoteSaysGl(const std::string& note) { return note.rfind("gl (", 0) == 0; }

// Auto loads no GL library at all where there is no GPU node, and takes GL
// only when the probe's renderer is no CPU rasteriser and
// LIBGL_ALWAYS_SOFTWARE is not set. software's size goes to either device.
DeviceChoice ChooseDevice(DeviceKind kind, const SoftwareDriverOptions& software, const DeviceProbe& probe = {});

}  // namespace lv::gfx
