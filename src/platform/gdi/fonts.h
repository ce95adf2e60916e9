// Finding and opening faces: fontconfig picks the installed face that best
// matches a request, FreeType renders it.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/canvas.h"

namespace lv::gdi {

struct FontRequest {
  std::string family;       // e.g. "Arial Black"
  int32_t pixelHeight = 16; // cell height in pixels
  int32_t weight = 400;     // 400 normal, 700 bold
  bool italic = false;
  bool condensed = false;   // prefer a condensed width
  int32_t widthPercent = 100;  // glyphs narrowed (or widened) to this width, 10..400
  bool fixedPitch = false;
  std::string language;     // e.g. "ja"; empty for any
};

// Opens the best installed match. On failure returns null and sets *error to
// a message that names the Debian package to install.
std::unique_ptr<Font> OpenFont(const FontRequest& request, std::string* error);

}  // namespace lv::gdi
