// The headless renderer: a display run without a window, on a virtual clock,
// writing PNG frames, a video, a state dump and a device trace.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device_choice.h"
#include "settings/setting_overrides.h"

namespace lv {

struct HeadlessOptions {
  uint32_t frames = 0;
  int32_t width = 800;
  int32_t height = 600;
  uint32_t seed = 0;        // the virtual clock's reading at set-up
  std::string settingsDir;  // already resolved by the caller
  std::string pngDir;       // empty: no PNGs
  std::string stateFile;    // empty: no state dump
  std::string traceFile;    // empty: no trace
  SettingOverrides overrides;  // over the file's values
  std::string videoFile;    // empty: no video
  int videoQuality = -1;    // the video's CRF, -1: the encoder's default
  bool quiet = false;       // no progress line
  bool stats = false;       // frame-time summary on standard error at the end
  // Polled after every frame: true ends the run early. The frames so far
  // stay in the PNG folder and the video (which is finished so that it
  // plays); the state and the trace are not written.
  bool (*stopRequested)() = nullptr;
  int32_t threads = 0;      // threads of the software device; 0: automatic
  // Software by default, so that a run in process is exact on every
  // machine; the command line's default is auto.
  gfx::DeviceKind device = gfx::DeviceKind::Software;
};

// Runs the display headless; returns the process exit code (0 on success,
// also when stopped early; 1 with a message on standard error when an
// output cannot be written or a font is missing). Every output is checked
// before the first frame: its folder takes new files, and its name holds
// nothing, a regular file or a link (the video also takes a FIFO that has a
// reader). Each replaces its file whole (see atomic_file.h), so a name
// shows a whole file or what it held before: a frame appears once it is
// written, the video once it is finished, the state and the trace (which
// are flushed to disk) at the end, so a failed or stopped run leaves an
// earlier dump intact. A link at a name is replaced, never written through.
int RunHeadless(const HeadlessOptions& options);

}  // namespace lv
