// Writing 8-bit RGB PNG files from XRGB pixels.
#pragma once

#include <cstdint>
#include <string>

namespace lv {

// Writes width x height pixels (0x00RRGGBB, pitch pixels per row) to path.
// Returns false and sets *error (when not null) to the reason on failure;
// the reason does not repeat the path.
bool WritePng(const std::string& path, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
              std::string* error);

}  // namespace lv
