/*
 * Builds one picture from the simulation and shows it. ComposeFrame drives the other steps: it
 * schedules a launch, darkens the previous picture, moves the camera, runs the ticks, then draws
 * and presents. The fade quad stands where a clear would be, so earlier frames can linger as
 * trails. The steps share one Display: the camera must be updated before MakePassTargets
 * multiplies its matrices, and LastFrameTime, written last, feeds the next frame's meter.
 */
#include "render/frame_composition.h"

#include "render/blend_modes.h"
#include "render/spark_drawing.h"
#include "sparks/spark_motion.h"
#include "render/water_and_shells.h"

namespace lv {
namespace {

constexpr uint32_t kMeterTicks = 1000;
constexpr uint32_t kLogoTicks = 390;
// The slide runs from here to kLogoTicks, 90 ticks; the factor 1/90 in DrawOverlays depends on
// that difference and must change with it.
constexpr uint32_t kLogoSlideStart = 300;

// Without a clock both readings of a frame are 0, so its measured duration is 0 too.
uint32_t TickCount(Display& display) {
  return display.services.clock != nullptr ? display.services.clock->TickCount() : 0;
}

void FadePreviousPicture(Display& display, gfx::Device& device) {
  device.BeginScene();
  SetAlphaBlend(device);
  DrawScreenQuad(display, 0.0f, 0.0f, static_cast<float>(display.ClientWidth),
                 static_cast<float>(display.ClientHeight), FadeAlpha(display.params.AfterImage) << 24);
  device.EndScene();
}

void SetCorner(gfx::ScreenVertex& v, float x, float y, uint32_t colour, float u, float tv) {
  v.x = x;
  v.y = y;
  v.rhw = 1.0f;
  v.diffuse = colour;
  v.u = u;
  v.v = tv;
}

}  // namespace

// The pointers are borrowed from the display, so the result must not outlive its device, texture
// or arrays.
PassTargets MakePassTargets(Display& display) {
  PassTargets targets;
  targets.device = display.device.get();
  targets.spriteTexture = display.SpriteTexture.get();
  targets.frame = MakeScreenFrame(display.ClientWidth, display.ClientHeight);
  targets.viewProjection = Multiply(display.camera.ViewMatrix, display.camera.ProjectionMatrix);
  targets.quadIndices = &display.QuadIndexBuffer;
  targets.batchVerticesA = &display.BatchVerticesA;
  targets.batchVerticesB = &display.BatchVerticesB;
  targets.shellVertices = &display.ShellVertices;
  targets.shellIndices = &display.ShellIndices;
  return targets;
}

uint32_t FadeAlpha(uint32_t afterImage) {
  // The signed cast matters above 255: an AfterImage of 300 gives -45 and is clamped to alpha 0,
  // while unsigned arithmetic would wrap to a huge factor and give 255.
  float factor = static_cast<float>(255 - static_cast<int32_t>(afterImage)) * (1.0f / 255.0f);
  if (factor < 0.0f) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  return static_cast<uint32_t>(factor * 255.0f);
}

// Must be called between BeginScene and EndScene. It borrows the batch that DrawSparks fills later
// in the frame.
void DrawScreenQuad(Display& display, float x0, float y0, float x1, float y1, uint32_t argb) {
  if (!display.device) return;
  gfx::ScreenVertex* v = display.BatchVerticesA.data();
  const float xs[4] = {x0, x1, x0, x1};
  const float ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].diffuse = argb;
  }
  display.device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, v, 4,
                                       display.QuadIndexBuffer.data(), 6);
}

// The limits scale with the ticks in a frame: at frameRate 1, n is 2, so 60 ms lies between 50 and
// 70 and gives green. Red is tested first because such a time passes the second test as well.
uint32_t MeterColour(uint32_t lastFrameTime, uint32_t frameRate) {
  const uint32_t n = frameRate + 1;
  if (lastFrameTime > 35 * n) return 0x80F00000u;
  if (lastFrameTime > 25 * n) return 0x8000F000u;
  return 0x800000F0u;
}

void DrawOverlays(Display& display) {
  const uint32_t ticks = display.SimulationTicks;
  if (ticks > kMeterTicks || !display.device) return;
  gfx::Device& device = *display.device;
  const float W = static_cast<float>(display.ClientWidth);
  const float H = static_cast<float>(display.ClientHeight);

  device.BeginScene();
  SetAlphaBlend(device);
  // DrawSparks leaves the sprite texture bound; the meter wants plain vertex colour.
  device.SetTexture(0, nullptr);

  gfx::ScreenVertex v[4];
  const uint32_t n = display.params.FrameRate + 1u;
  const uint32_t meter = MeterColour(display.LastFrameTime, display.params.FrameRate);
  // The full width stands for 60 ms per tick: 40 ms at FrameRate 1 on a width of 600 gives 40 x
  // 600 / 60 / 2 = 200 pixels.
  const float length = static_cast<float>(display.LastFrameTime) * W * (1.0f / 60.0f) / static_cast<float>(n);
  for (auto& corner : v) corner.z = 1.0f;
  SetCorner(v[0], 0.0f, H - 20.0f, meter, 0.0f, 0.0f);
  SetCorner(v[1], length, H - 20.0f, meter, 1.0f, 0.0f);
  SetCorner(v[2], 0.0f, H, meter, 0.0f, 1.0f);
  SetCorner(v[3], length, H, meter, 1.0f, 1.0f);
  device.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::kScreenVertexFormat, v, 4);

  if (ticks <= kLogoTicks) {
    float scale = 1.0f;
    uint32_t colour = 0x80FFFFFFu;
    if (ticks > kLogoSlideStart) {
      // Scale falls from 1 at tick 300 to 0 at tick 390. The right edge stays put, so at tick 345
      // on a width of 800 the card starts at x 272 and is 64 high: it widens to the left while it
      // flattens against the top.
      scale = 1.0f - static_cast<float>(ticks - kLogoSlideStart) * (1.0f / 90.0f);
      // Alpha continues from the constant 0x80 without a jump: tick 300 would give 384 % 256 =
      // 128, tick 301 gives 129 and tick 390 gives 218.
      colour = (((ticks + 84) % 256) << 24) | 0x00FFFFFFu;
    }
    SetAlphaBlend(device);
    device.SetTexture(0, display.LogoTexture.get());
    const float x0 = static_cast<float>(display.ClientWidth - 256) * scale;
    const float bottom = 128.0f * scale;
    SetCorner(v[0], x0, 0.0f, colour, 0.0f, 0.0f);
    SetCorner(v[1], W, 0.0f, colour, 1.0f, 0.0f);
    SetCorner(v[2], x0, bottom, colour, 0.0f, 0.5f);
    SetCorner(v[3], W, bottom, colour, 1.0f, 0.5f);
    device.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::kScreenVertexFormat, v, 4);
  }
  device.EndScene();
}

void PresentFrame(Display& display, Window& frameWindow) {
  if (!display.driver || !display.RenderSurface) return;
  const ClientRect rect = frameWindow.GetClientRect();
  if (rect.bottom - rect.top >= 400) {
    if (display.PrimarySurface) display.driver->Blt(*display.PrimarySurface, rect, *display.RenderSurface);
  } else {
    display.driver->CopyToWindow(frameWindow, *display.RenderSurface, display.ClientWidth, display.ClientHeight);
  }
}

void ComposeFrame(Display& display, Window& frameWindow) {
  if (!display.device) return;  // set-up failed: there is nothing to draw with
  gfx::Device& device = *display.device;
  const uint32_t start = TickCount(display);

  ScheduleLaunch(display.shellTable, display.random, display.params);
  FadePreviousPicture(display, device);
  UpdateCamera(display.camera, display.random);
  // The bound is inclusive, so a frame runs FrameRate + 1 ticks and a FrameRate of 0 still
  // advances by one.
  for (uint32_t tick = 0; tick <= display.params.FrameRate; ++tick) {
    UpdateShells(display.shellTable, display.sparkPool, display.random, display.params);
    UpdateSparks(display.sparkPool, display.random, display.params);
    ++display.SimulationTicks;
  }
  // The passes only read the simulation; what they draw with is fixed for the frame.
  const PassTargets targets = MakePassTargets(display);
  // The reflection goes first so that the direct picture is drawn over it.
  if (display.params.Reflect == 1) {
    DrawWaterAndShells(targets, display.shellTable, display.params, -1.0f);
    DrawSparks(targets, display.sparkPool, display.params, -1.0f);
  }
  DrawWaterAndShells(targets, display.shellTable, display.params, 1.0f);
  DrawSparks(targets, display.sparkPool, display.params, 1.0f);
  DrawOverlays(display);
  PresentFrame(display, frameWindow);

  // Covers presentation as well. Unsigned subtraction stays right when the 32-bit tick count wraps
  // between the two readings.
  display.LastFrameTime = TickCount(display) - start;
}

}  // namespace lv
