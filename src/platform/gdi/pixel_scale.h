// Enlarging a picture by a whole factor: every pixel becomes a factor x
// factor block, so the enlarged picture holds exactly the same pixels.
#pragma once

#include <cstdint>

#include "platform/gdi/canvas.h"

namespace lv::gdi {

// Writes source, each pixel repeated factor times across and down, into the
// top-left of target. Rows or columns that do not fit into target are left
// out; a factor below 1 or an unusable image writes nothing.
void ReplicatePixels(const PixelImage& source, int32_t factor, PixelImage& target);

// A window coordinate back to the picture's: floor(value / factor), also for
// values left of or above the window.
int32_t UnscaleCoordinate(int32_t value, int32_t factor);

}  // namespace lv::gdi
