// The headless renderer: a display run without a window, on a virtual clock,
// writing PNG frames, a state dump and a device trace.
#pragma once

#include <cstdint>
#include <string>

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
  int32_t threads = 0;      // threads of the software device; 0: automatic
};

// Runs the display headless; returns the process exit code (0 on success,
// 1 with a message on standard error when an output cannot be written or a
// font is missing).
int RunHeadless(const HeadlessOptions& options);

}  // namespace lv
