// How one scene covers several outputs of a Wayland desktop: the scene is
// the bounding box of the outputs' logical rectangles, drawn at the largest
// output scale; each output shows its own part of it, reduced where its own
// scale is smaller. Plain arithmetic, no window system.
#pragma once

#include <cstdint>
#include <vector>

namespace lv {

// An output's place in the desktop's logical coordinates and its buffer
// scale (physical pixels per logical pixel), or the fractional scale the
// compositor prefers, in 120ths (0: none, the whole scale holds).
struct OutputPlace {
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t scale = 1;
  int32_t fractional = 0;
};

// A place's scale in 120ths.
inline int32_t ScaleIn120ths(const OutputPlace& p) { return p.fractional > 0 ? p.fractional : p.scale * 120; }

// The part of the scene an output shows, in scene pixels, and the size of
// its own buffer in its physical pixels.
struct OutputPart {
  int32_t sceneX = 0, sceneY = 0;
  int32_t sceneWidth = 0, sceneHeight = 0;
  int32_t bufferWidth = 0, bufferHeight = 0;
};

struct SceneLayout {
  int32_t width = 0, height = 0;  // the scene, in scene pixels
  int32_t scale120 = 120;         // scene pixels per logical pixel, in 120ths
  std::vector<OutputPart> parts;  // one for each place, in their order
};

// Places of zero size, or that make the scene larger than a drawing surface
// may be, count as empty parts (a scene of 0 x 0 when none is left).
// Fractional scales round each edge to the nearest pixel, so that parts
// that meet in the desktop meet in the scene.
SceneLayout LayOutScene(const std::vector<OutputPlace>& places);

// Copies an output's part of a scene (pitch pixels a row) into its buffer
// (bufferPitch pixels a row). A buffer as large as the part takes the
// pixels as they are; a smaller one by a whole factor takes the mean of each
// block of factor x factor scene pixels; any other size the nearest pixel.
// Nothing outside the scene or the buffer is read or written.
void CopyOutputPart(const uint32_t* scene, int32_t pitch, int32_t sceneWidth, int32_t sceneHeight,
                    const OutputPart& part, uint32_t* buffer, int32_t bufferPitch);

}  // namespace lv
