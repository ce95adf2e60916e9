/*
 * Fits one scene over several outputs and cuts each output's share from it. LayOutScene takes the
 * bounding box and largest scale of the usable places and fills one part per place; CopyOutputPart
 * then takes such a part and copies, averages or samples the scene's pixels into that output's
 * buffer. Neither keeps state between calls. A place that cannot be used leaves a part of zeros,
 * which the copy skips.
 */
#include "platform/saver/output_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/device/software_driver.h"

namespace lv {
namespace {

// 1920, a scale of 16 pixels per logical pixel.
constexpr int32_t kLargestScale120 = 16 * 120;

bool Usable(const OutputPlace& p) {
  const int32_t scale = ScaleIn120ths(p);
  return p.width > 0 && p.height > 0 && scale >= 1 && scale <= kLargestScale120;
}

// A logical length in scene or buffer pixels at a scale in 120ths, rounded.
int64_t Scaled(int64_t logical, int32_t scale120) { return (logical * scale120 + 60) / 120; }

// The mean of a factor x factor block, channel by channel, rounded to nearest.
uint32_t BlockMean(const uint32_t* top, int32_t pitch, int32_t factor) {
  uint32_t r = 0, g = 0, b = 0;
  for (int32_t y = 0; y < factor; ++y) {
    const uint32_t* row = top + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < factor; ++x) {
      r += (row[x] >> 16) & 0xFFu;
      g += (row[x] >> 8) & 0xFFu;
      b += row[x] & 0xFFu;
    }
  }
  const uint32_t n = static_cast<uint32_t>(factor * factor);
  // Adding n / 2 before dividing rounds to nearest: for factor 3 a channel sum of 41 gives (41 +
  // 4) / 9 = 5. The top byte stays 0.
  return (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
}

// The same for 2 x 2 blocks, red and blue summed side by side in one word
// (four channels of 255 and the rounding fit in their 16 bits).
uint32_t PairMean(const uint32_t* top, const uint32_t* bottom) {
  const uint32_t rb = (top[0] & 0xFF00FFu) + (top[1] & 0xFF00FFu) + (bottom[0] & 0xFF00FFu) +
                      (bottom[1] & 0xFF00FFu) + 0x020002u;
  const uint32_t g = (top[0] & 0xFF00u) + (top[1] & 0xFF00u) + (bottom[0] & 0xFF00u) + (bottom[1] & 0xFF00u) + 0x200u;
  // The shift moves the two lowest bits of red's sum into bits 14 and 15, above blue, and the mask
  // drops them. Blues of 10, 11, 11 and 11 give (43 + 2) >> 2 = 11.
  return ((rb >> 2) & 0xFF00FFu) | ((g >> 2) & 0xFF00u);
}

}  // namespace

SceneLayout LayOutScene(const std::vector<OutputPlace>& places) {
  SceneLayout layout;
  layout.parts.resize(places.size());
  // Starting from the opposite extremes lets the first usable place set all four edges.
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
  int32_t scale = 0;
  for (const OutputPlace& p : places) {
    if (!Usable(p)) continue;
    left = std::min<int64_t>(left, p.x);
    top = std::min<int64_t>(top, p.y);
    right = std::max<int64_t>(right, int64_t{p.x} + p.width);
    bottom = std::max<int64_t>(bottom, int64_t{p.y} + p.height);
    scale = std::max(scale, ScaleIn120ths(p));
  }
  // A usable place has a scale of at least 1, so 0 means there was none, and the edges still hold
  // their extremes, whose difference would overflow.
  if (scale == 0) return layout;
  const int64_t width = Scaled(right - left, scale), height = Scaled(bottom - top, scale);
  // Tested in 64 bits, before the sizes are narrowed to 32.
  if (!gfx::FitsSurfaceLimit(width, height)) return layout;
  layout.width = static_cast<int32_t>(width);
  layout.height = static_cast<int32_t>(height);
  layout.scale120 = scale;
  for (size_t i = 0; i < places.size(); ++i) {
    const OutputPlace& p = places[i];
    if (!Usable(p)) continue;
    OutputPart& part = layout.parts[i];
    const int64_t x0 = Scaled(p.x - left, scale), y0 = Scaled(p.y - top, scale);
    part.sceneX = static_cast<int32_t>(x0);
    part.sceneY = static_cast<int32_t>(y0);
    // The width is the distance between two rounded edges, not a rounded width. At scale 180,
    // places 0 to 3 and 3 to 6 have edges 0, 5 and 9, so they are 5 and 4 wide; rounding 3 by
    // itself would give 5 twice and overrun the scene.
    part.sceneWidth = static_cast<int32_t>(Scaled(p.x - left + p.width, scale) - x0);
    part.sceneHeight = static_cast<int32_t>(Scaled(p.y - top + p.height, scale) - y0);
    part.bufferWidth = static_cast<int32_t>(Scaled(p.width, ScaleIn120ths(p)));
    part.bufferHeight = static_cast<int32_t>(Scaled(p.height, ScaleIn120ths(p)));
  }
  return layout;
}

void CopyOutputPart(const uint32_t* scene, int32_t pitch, int32_t sceneWidth, int32_t sceneHeight,
                    const OutputPart& part, uint32_t* buffer, int32_t bufferPitch) {
  if (part.bufferWidth <= 0 || part.bufferHeight <= 0 || part.sceneWidth <= 0 || part.sceneHeight <= 0) return;
  if (part.sceneX < 0 || part.sceneY < 0 || part.sceneX + part.sceneWidth > sceneWidth ||
      part.sceneY + part.sceneHeight > sceneHeight || bufferPitch < part.bufferWidth) {
    return;
  }
  const uint32_t* origin = scene + static_cast<size_t>(part.sceneY) * static_cast<size_t>(pitch) + part.sceneX;
  auto rowOf = [&](int32_t y) { return origin + static_cast<size_t>(y) * static_cast<size_t>(pitch); };
  auto outRow = [&](int32_t y) { return buffer + static_cast<size_t>(y) * static_cast<size_t>(bufferPitch); };
  if (part.bufferWidth == part.sceneWidth && part.bufferHeight == part.sceneHeight) {
    for (int32_t y = 0; y < part.bufferHeight; ++y) {
      std::memcpy(outRow(y), rowOf(y), static_cast<size_t>(part.bufferWidth) * 4);
    }
    return;
  }
  // 1920 scene pixels for 960 give 2; for 1280 they give 1, which fails the test below and goes on
  // to sampling, as does the 0 of a buffer wider than its part.
  const int32_t factor = part.sceneWidth / part.bufferWidth;
  if (factor >= 1 && part.bufferWidth * factor == part.sceneWidth && part.bufferHeight * factor == part.sceneHeight) {
    for (int32_t y = 0; y < part.bufferHeight; ++y) {
      uint32_t* out = outRow(y);
      const uint32_t* top = rowOf(y * factor);
      if (factor == 2) {
        const uint32_t* bottom = top + pitch;
        for (int32_t x = 0; x < part.bufferWidth; ++x) out[x] = PairMean(top + 2 * x, bottom + 2 * x);
        continue;
      }
      for (int32_t x = 0; x < part.bufferWidth; ++x) out[x] = BlockMean(top + x * factor, pitch, factor);
    }
    return;
  }
  for (int32_t y = 0; y < part.bufferHeight; ++y) {
    // Takes the scene row under the centre of the buffer row: 3 rows shown in 2 give 3 / 4 = 0 and
    // 9 / 4 = 2. As 2 * y + 1 stays below twice the buffer height, the result stays inside the
    // part.
    const int32_t sy = static_cast<int32_t>((int64_t{2 * y + 1} * part.sceneHeight) / (2 * int64_t{part.bufferHeight}));
    const uint32_t* in = rowOf(sy);
    uint32_t* out = outRow(y);
    for (int32_t x = 0; x < part.bufferWidth; ++x) {
      const int32_t sx = static_cast<int32_t>((int64_t{2 * x + 1} * part.sceneWidth) / (2 * int64_t{part.bufferWidth}));
      out[x] = in[sx];
    }
  }
}

}  // namespace lv
