#include "render/device_setup.h"

#include <cmath>

#include "render/blend_modes.h"
#include "settings/settings_file.h"

namespace lv {
namespace {

void Fail(Display& display, const char* text, const char* caption) {
  if (display.services.messages != nullptr) display.services.messages->Show(text, caption);
}

void PostQuit(Display& display) {
  if (display.services.quit != nullptr) display.services.quit->PostQuit(0);
}

// A failed step of InitDirectDraw: its message, then everything made so far
// goes again.
void FailDirectDraw(Display& display, const char* text) {
  Fail(display, text, kDirectDrawCaption);
  ReleaseDirectDraw(display);
}

}  // namespace

gdi::FontRequest LogoFontRequest() {
  gdi::FontRequest request;
  request.family = "Arial Black";
  request.pixelHeight = 40;
  request.weight = 700;
  request.italic = true;
  return request;
}

void InitQuadBuffers(Display& display) {
  for (uint32_t group = 0; group < 64; ++group) {
    const uint32_t b = 8 * group;
    const uint32_t pattern[12] = {b, b + 1, b + 2, b + 2, b + 1, b + 3, b + 4, b + 5, b + 6, b + 6, b + 5, b + 7};
    for (uint32_t i = 0; i < 12; ++i) display.QuadIndexBuffer[12 * group + i] = static_cast<uint16_t>(pattern[i]);
  }
  for (auto* vertices : {&display.BatchVerticesA, &display.BatchVerticesB}) {
    for (size_t i = 0; i < vertices->size(); ++i) {
      gfx::ScreenVertex v;
      v.z = 1.0f;
      v.u = (i & 1) ? 1.0f : 0.0f;
      v.v = (i & 2) ? 1.0f : 0.0f;
      (*vertices)[i] = v;
    }
  }
}

void DrawSpriteTexture(gfx::Surface& texture) {
  gdi::Canvas canvas(texture.Image());
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t squared = (x - 32) * (x - 32) + (y - 32) * (y - 32);
      const int32_t distance = static_cast<int32_t>(sqrtf(static_cast<float>(squared)));
      int32_t level = 255 - 8 * distance;
      if (level < 0) level = 0;
      const uint32_t grey = static_cast<uint32_t>(level);
      canvas.SetPixel(x, y, gdi::Rgb(grey, grey, grey));
    }
  }
}

void DrawLogoTexture(gfx::Surface& texture, const gdi::Font* font) {
  gdi::Canvas canvas(texture.Image());
  canvas.FillRect(0, 0, 256, 256, gdi::Rgb(128, 128, 128));
  if (font == nullptr) return;
  canvas.SelectFont(font);
  canvas.SetTextColour(gdi::Rgb(224, 224, 255));
  canvas.TextOut(8, 4, "Orun_kel's");
  canvas.SetTextColour(gdi::Rgb(255, 224, 224));
  canvas.TextOut(24, 40, "Lumivanta");
  canvas.SetTextColour(gdi::Rgb(255, 224, 255));
  canvas.TextOut(30, 80, "Version 2.1.0");
}

void InitDirectDraw(Display& display, Window& window) {
  if (display.services.drivers != nullptr) display.driver = display.services.drivers->CreateDriver();
  if (!display.driver) {
    Fail(display, kNoDirectDrawText, kDirectDrawCaption);
    PostQuit(display);
    return;
  }
  gfx::Driver& driver = *display.driver;
  if (!driver.SetCooperativeLevel(window)) return FailDirectDraw(display, kNoCooperationText);
  display.PrimarySurface = driver.CreatePrimarySurface();
  if (!display.PrimarySurface) return FailDirectDraw(display, kNoPrimarySurfaceText);
  gfx::SurfaceDesc desc;
  if (!driver.GetSurfaceDesc(*display.PrimarySurface, desc)) return FailDirectDraw(display, kNoSurfaceDescText);
  display.RenderSurface = driver.CreateRenderSurface(desc.width, desc.height);
  if (!display.RenderSurface) return FailDirectDraw(display, kNoRenderSurfaceText);
}

void InitDevice(Display& display) {
  if (!display.driver) return;
  gfx::Driver& driver = *display.driver;

  display.SpriteTexture = driver.CreateTexture(64, 64, gfx::TextureRole::Sprite);
  if (!display.SpriteTexture) return PostQuit(display);
  display.LogoTexture = driver.CreateTexture(256, 256, gfx::TextureRole::Logo);
  if (!display.LogoTexture) return PostQuit(display);

  DrawSpriteTexture(*display.SpriteTexture);
  std::unique_ptr<gdi::Font> font;
  display.logoFontError.clear();
  if (display.services.openFont != nullptr) {
    font = display.services.openFont(LogoFontRequest(), &display.logoFontError);
    if (!font && display.logoFontError.empty()) display.logoFontError = "the logo font could not be opened";
  } else {
    display.logoFontError = "no font service to draw the logo with";
  }
  DrawLogoTexture(*display.LogoTexture, font.get());

  if (!driver.QueryDirect3D()) return PostQuit(display);
  display.direct3D = true;
  // No render target means no device, the same as a driver refusing one.
  if (display.RenderSurface) display.device = driver.CreateDevice(*display.RenderSurface);
  if (!display.device) {
    Fail(display, kNoDeviceText, kDeviceCaption);
    return PostQuit(display);
  }
  gfx::Device& device = *display.device;
  device.SetRenderState(gfx::RenderState::DitherEnable, 1);
  SetAdditiveBlend(device);

  ResetSparks(display.sparkPool);
  ResetShells(display.shellTable);
  SeedRandom(display.random, display.services.clock != nullptr ? display.services.clock->TickCount() : 0);
  display.camera.CameraDistance = 100;
  display.camera.CameraDistanceTarget = 100;
  display.camera.CameraHeight = 0;
  display.camera.CameraHeightTarget = 0;
  InitQuadBuffers(display);

  driver.ColorFill(*display.RenderSurface, 0);
  device.SetTextureStageState(0, gfx::TextureStageState::MagFilter, gfx::kFilterLinear);
  device.SetTextureStageState(0, gfx::TextureStageState::MinFilter, gfx::kFilterLinear);
}

void ReadDisplaySettings(Display& display) {
  ReadSettings(display.services.settingsDir, display.settings, display.params);
}

void ReleaseDevice(Display& display) {
  // The device first: it may still shade pending draws with the textures.
  display.device.reset();
  display.SpriteTexture.reset();
  display.LogoTexture.reset();
  if (display.direct3D && display.driver) display.driver->ReleaseDirect3D();
  display.direct3D = false;
  ReleaseDirectDraw(display);
}

void ReleaseDirectDraw(Display& display) {
  display.RenderSurface.reset();
  display.PrimarySurface.reset();
  display.driver.reset();
  PostQuit(display);
}

}  // namespace lv
