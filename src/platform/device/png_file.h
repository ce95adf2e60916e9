// Writing 8-bit RGB PNG files from XRGB pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/atomic_file.h"

namespace lv {

// Writes width x height pixels (0x00RRGGBB, pitch pixels per row) to path,
// replacing it whole (see atomic_file.h): the name shows the old file until
// the new one is complete. The file is not flushed to disk, as a frame lost
// to a crash is drawn again by the next run. Returns false and sets *error
// (when not null) to the reason on failure, leaving path as it was; the
// reason does not repeat the path.
bool WritePng(const std::string& path, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
              std::string* error, StaleTemporaries stale = StaleTemporaries::Clear);

}  // namespace lv
