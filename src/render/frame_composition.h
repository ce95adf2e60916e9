// The steps of one frame below ComposeFrame (display.h): the afterimage fade,
// the two start-up overlays and the presentation.
#pragma once

#include <cstdint>

#include "render/display.h"
#include "render/pass_targets.h"

namespace lv {

// The display's device, sprite texture and pass scratch, with the screen frame
// and ViewMatrix x ProjectionMatrix of the camera as it stands now.
PassTargets MakePassTargets(Display& display);

// Alpha of the black fade quad: trunc(clamp((255 - AfterImage) x 1/255) x 255).
uint32_t FadeAlpha(uint32_t afterImage);

// Writes x, y and diffuse of BatchVerticesA[0..3] as the rectangle's corners
// and draws them as the first two triangles of QuadIndexBuffer.
void DrawScreenQuad(Display& display, float x0, float y0, float x1, float y1, uint32_t argb);

// The frame-time meter's colour for the previous frame's duration: blue up
// to 25 ms per tick, green up to 35, red above.
uint32_t MeterColour(uint32_t lastFrameTime, uint32_t frameRate);

// Meter for the first 1000 ticks and title card for the first 390, in one
// scene; nothing after that.
void DrawOverlays(Display& display);

// Blt for a client area at least 400 high, device-context copy otherwise.
void PresentFrame(Display& display, Window& frameWindow);

}  // namespace lv
