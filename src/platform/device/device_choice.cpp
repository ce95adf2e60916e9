/*
 * Auto mode goes from cheap tests to costly ones and settles on software at the first that fails,
 * keeping the reason in the note. An explicit request skips the probe entirely. The result is a
 * driver factory, and the GL one also carries the software options and a fallback flag that is set
 * in auto mode only.
 */
#include "platform/device/device_choice.h"

#include <glob.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/device/gl_driver.h"

namespace lv::gfx {
namespace {

bool RealGpuNode() {
  if (access("/dev/nvidia0", F_OK) == 0) return true;
  // Zeroed first, so that globfree has a defined structure to work on even when nothing matched.
  glob_t found{};
  const bool any = glob("/dev/dri/renderD*", GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

std::string RealRenderer(std::string* error) {
  // The context lives only for this call, and a failure gives an empty name, which ChooseDevice
  // takes as no GL.
  const std::unique_ptr<GlContext> context = GlContext::Create({}, GlApiFromEnvironment(), error);
  return context ? context->Renderer() : std::string();
}

DeviceChoice Software(const SoftwareDriverOptions& software, std::string why) {
  DeviceChoice choice;
  choice.drivers = CreateSoftwareDriverFactory(software);
  choice.note = std::make_shared<std::string>();
  *choice.note = "software" + (why.empty() ? std::string() : " (" + why + ")");
  return choice;
}

}  // namespace

bool ParseDeviceKind(std::string_view text, DeviceKind& kind) {
  if (text == "auto") {
    kind = DeviceKind::Auto;
  } else if (text == "gl") {
    kind = DeviceKind::Gl;
  } else if (text == "software") {
    kind = DeviceKind::Software;
  } else {
    return false;
  }
  return true;
}

DeviceChoice ChooseDevice(DeviceKind kind, const SoftwareDriverOptions& software, const DeviceProbe& probe) {
  if (kind == DeviceKind::Software) return Software(software, "asked for");
  if (kind == DeviceKind::Auto) {
    const auto hasGpuNode = probe.hasGpuNode != nullptr ? probe.hasGpuNode : RealGpuNode;
    const auto renderer = probe.renderer != nullptr ? probe.renderer : RealRenderer;
    if (!hasGpuNode()) return Software(software, "no GPU device node");
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // An empty value counts as not set, but even 0 selects software.
    if (forced != nullptr && *forced != '\0') return Software(software, "LIBGL_ALWAYS_SOFTWARE is set");
    std::string error;
    const std::string name = renderer(&error);
    if (name.empty()) return Software(software, "no GL: " + error);
    if (IsSoftwareRenderer(name)) return Software(software, "no GPU: " + name);
  }
  DeviceChoice choice;
  choice.gl = true;
  choice.note = std::make_shared<std::string>();
  *choice.note = "gl";
  GlDriverOptions options;
  options.screenWidth = software.screenWidth;
  options.screenHeight = software.screenHeight;
  options.api = GlApiFromEnvironment();
  options.fallBackToSoftware = kind == DeviceKind::Auto;
  options.software = software;
  // The factory gets a bare pointer to the note, so the string must outlive whatever writes
  // through it. Until it is filled in the note is plain gl, which NoteSaysGl doesn't accept.
  choice.drivers = CreateGlDriverFactory(options, choice.note.get());
  return choice;
}

}  // namespace lv::gfx
