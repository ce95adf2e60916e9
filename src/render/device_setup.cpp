/*
 * Takes a Display from empty to ready for drawing and back again. InitDirectDraw makes the driver
 * and surfaces, SetUpDevice builds textures, Direct3D and the device on them, and ReleaseSurfaces
 * undoes both. Failures are not returned: they post a quit request, and a failed InitDirectDraw
 * leaves the driver null so that SetUpDevice does nothing. SetUpOnWindow starts a run, while
 * RemakeSurfaces repeats the steps for a new size and keeps the run's state. The logo's font is
 * picked by drawing the card off-screen and measuring it.
 */
#include "render/device_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blend_modes.h"
#include "settings/settings_file.h"

namespace lv {
namespace {

// The message service is optional: without one the text is dropped, and callers still post their
// quit request.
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

// All four are copies of the first request, so height, weight and italic stay the same and only
// the family and the condensed flag vary.
std::vector<gdi::FontRequest> LogoFontRequests() {
  std::vector<gdi::FontRequest> requests(4, LogoFontRequest());
  requests[1].family = "DejaVu Sans";
  requests[1].condensed = true;
  requests[2].family = "Liberation Sans Narrow";
  requests[3].family = "sans-serif";
  requests[3].condensed = true;
  return requests;
}

int32_t LogoOverrun(const gdi::Font& font) {
  // Twice the texture's width, so that text running past its right edge
  // shows up; only set-up and tests measure.
  constexpr int32_t kWidth = 512;
  constexpr int32_t kHeight = 256;
  // Must equal the grey that DrawLogoCard fills with, since every other colour counts as text.
  // With a different grey each font would measure 512 - 254 = 258 columns too wide.
  constexpr uint32_t kBackground = gdi::Rgb(128, 128, 128);
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  gdi::Canvas canvas(gdi::PixelImage{pixels.data(), kWidth, kHeight, kWidth});
  DrawLogoCard(canvas, &font);
  int32_t right = 0;
  // Each row is scanned from the right edge inwards, and only as far as the rightmost text found
  // so far. Text ending in column 253 gives right = 254 and an overrun of 0; ending in column 260
  // it gives 261 - 254 = 7.
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = kWidth - 1; x >= right; --x) {
      if (pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] != kBackground) {
        right = x + 1;
        break;
      }
    }
  }
  // Two columns kept clear: the texture wraps, so bilinear sampling at its
  // right edge reads the left one.
  return std::max(0, right - (256 - 2));
}

std::unique_ptr<gdi::Font> OpenLogoFont(std::unique_ptr<gdi::Font> (*openFont)(const gdi::FontRequest&,
                                                                               std::string* error),
                                        std::string* error) {
  std::string firstError;
  std::unique_ptr<gdi::Font> best;
  gdi::FontRequest bestRequest;
  int32_t bestOverrun = 0;
  if (openFont != nullptr) {
    for (const gdi::FontRequest& request : LogoFontRequests()) {
      std::string openError;
      std::unique_ptr<gdi::Font> font = openFont(request, &openError);
      if (!font) {
        if (firstError.empty()) firstError = openError;
        continue;
      }
      const int32_t overrun = LogoOverrun(*font);
      // Strictly less, so the earlier face in the list wins a tie.
      if (!best || overrun < bestOverrun) {
        best = std::move(font);
        bestRequest = request;
        bestOverrun = overrun;
      }
      if (bestOverrun == 0) break;
    }
    // No face fits as it is: the one that comes closest, a little narrower
    // at a time.
    for (int32_t percent = 98; best && bestOverrun > 0 && percent >= 70; percent -= 2) {
      // Starts from the chosen face's request each time, so the percentages do not compound: 98,
      // 96 and so on are all of the full width.
      gdi::FontRequest narrower = bestRequest;
      narrower.widthPercent = percent;
      // No error text is wanted here: best already holds a usable font, and a failure only ends
      // the narrowing.
      std::unique_ptr<gdi::Font> font = openFont(narrower, nullptr);
      if (!font) break;
      const int32_t overrun = LogoOverrun(*font);
      if (overrun < bestOverrun) {
        best = std::move(font);
        bestOverrun = overrun;
      }
    }
  }
  // Errors of single faces are forgotten once any face has opened; otherwise the first one is
  // reported, as it belongs to the preferred face.
  if (error != nullptr) {
    error->clear();
    if (openFont == nullptr) {
      *error = "no font service to draw the logo with";
    } else if (!best) {
      *error = firstError.empty() ? "the logo font could not be opened" : firstError;
    }
  }
  return best;
}

void InitQuadBuffers(Display& display) {
  for (uint32_t group = 0; group < 64; ++group) {
    // A group is two quads: 8 vertices and 12 indices. Group 1 gives 8, 9, 10, 10, 9, 11 for its
    // first quad, and the last group ends at vertex 511.
    const uint32_t b = 8 * group;
    const uint32_t pattern[12] = {b, b + 1, b + 2, b + 2, b + 1, b + 3, b + 4, b + 5, b + 6, b + 6, b + 5, b + 7};
    for (uint32_t i = 0; i < 12; ++i) display.QuadIndexBuffer[12 * group + i] = static_cast<uint16_t>(pattern[i]);
  }
  for (auto* vertices : {&display.BatchVerticesA, &display.BatchVerticesB}) {
    // The low two bits of the index choose the corner, matching the index pattern: vertices 0 to 3
    // have (u, v) of (0, 0), (1, 0), (0, 1) and (1, 1).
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
      // At distance 31 the level is 7, at 32 it is -1; unclamped, that would turn into a huge
      // unsigned value below.
      if (level < 0) level = 0;
      const uint32_t grey = static_cast<uint32_t>(level);
      canvas.SetPixel(x, y, gdi::Rgb(grey, grey, grey));
    }
  }
}

void DrawLogoTexture(gfx::Surface& texture, const gdi::Font* font) {
  gdi::Canvas canvas(texture.Image());
  DrawLogoCard(canvas, font);
}

// LogoOverrun measures this same drawing, so changing a text or its position can also change which
// font and width are chosen.
void DrawLogoCard(gdi::Canvas& canvas, const gdi::Font* font) {
  canvas.FillRect(0, 0, canvas.Image().width, canvas.Image().height, gdi::Rgb(128, 128, 128));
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
    // Nothing has been made yet, so there is nothing to release, unlike in the later failures.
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
  // The size comes from the primary surface's description, not from ClientWidth and ClientHeight.
  display.RenderSurface = driver.CreateRenderSurface(desc.width, desc.height);
  if (!display.RenderSurface) return FailDirectDraw(display, kNoRenderSurfaceText);
}

namespace {

// InitDevice's steps on the driver: the textures, Direct3D and the device in
// its start state, a black render surface and the filters. With startRun the
// pools, the random seed, the camera and the shared geometry start too; a
// new size keeps them.
void SetUpDevice(Display& display, bool startRun) {
  // InitDirectDraw has failed and already asked to quit.
  if (!display.driver) return;
  gfx::Driver& driver = *display.driver;

  display.SpriteTexture = driver.CreateTexture(64, 64, gfx::TextureRole::Sprite);
  // From here on a failure releases nothing itself; what exists stays in display until
  // ReleaseSurfaces.
  if (!display.SpriteTexture) return PostQuit(display);
  display.LogoTexture = driver.CreateTexture(256, 256, gfx::TextureRole::Logo);
  if (!display.LogoTexture) return PostQuit(display);

  DrawSpriteTexture(*display.SpriteTexture);
  // A missing font does not stop set-up: the logo is then plain background and logoFontError holds
  // the reason. The font itself is needed only until the card is drawn.
  std::unique_ptr<gdi::Font> font = OpenLogoFont(display.services.openFont, &display.logoFontError);
  DrawLogoTexture(*display.LogoTexture, font.get());

  if (!driver.QueryDirect3D()) return PostQuit(display);
  // Noted before the device is made, so that ReleaseSurfaces gives Direct3D back even when device
  // creation fails.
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

  if (startRun) {
    ResetSparks(display.sparkPool);
    ResetShells(display.shellTable);
    // Without a clock the seed is 0, so such runs all start from the same seed.
    SeedRandom(display.random, display.services.clock != nullptr ? display.services.clock->TickCount() : 0);
    // Values equal to their targets make UpdateCamera begin with its pause rather than a move.
    display.camera.CameraDistance = 100;
    display.camera.CameraDistanceTarget = 100;
    display.camera.CameraHeight = 0;
    display.camera.CameraHeightTarget = 0;
    InitQuadBuffers(display);
  }

  // RenderSurface cannot be null here, because a device is only created when it exists.
  driver.ColorFill(*display.RenderSurface, 0);
  device.SetTextureStageState(0, gfx::TextureStageState::MagFilter, gfx::kFilterLinear);
  device.SetTextureStageState(0, gfx::TextureStageState::MinFilter, gfx::kFilterLinear);
}

}  // namespace

void InitDevice(Display& display) { SetUpDevice(display, true); }

void SetUpOnWindow(Display& display, Window& window) {
  const ClientRect client = window.GetClientRect();
  display.ClientWidth = client.right - client.left;
  display.ClientHeight = client.bottom - client.top;
  InitDirectDraw(display, window);
  InitDevice(display);
}

void ReleaseSurfaces(Display& display) {
  // The device first: it may still shade pending draws with the textures.
  display.device.reset();
  display.SpriteTexture.reset();
  display.LogoTexture.reset();
  // Goes through the driver, so it must come before the driver is reset. Empty pointers and the
  // cleared flag make a second call, or one after a partial set-up, harmless.
  if (display.direct3D && display.driver) display.driver->ReleaseDirect3D();
  display.direct3D = false;
  display.RenderSurface.reset();
  display.PrimarySurface.reset();
  display.driver.reset();
}

void RemakeSurfaces(Display& display, Window& window) {
  ReleaseSurfaces(display);
  const ClientRect rect = window.GetClientRect();
  display.ClientWidth = rect.right - rect.left;
  display.ClientHeight = rect.bottom - rect.top;
  InitDirectDraw(display, window);
  SetUpDevice(display, false);
}

void ReadDisplaySettings(Display& display) {
  ReadSettings(display.services.settingsDir, display.settings, display.params);
  // Applied after the settings are read, so that reading cannot overwrite an override.
  ApplySettingOverrides(display.services.overrides, display.settings, display.params);
}

void ReleaseDevice(Display& display) {
  ReleaseSurfaces(display);
  PostQuit(display);
}

void ReleaseDirectDraw(Display& display) {
  display.RenderSurface.reset();
  display.PrimarySurface.reset();
  display.driver.reset();
  PostQuit(display);
}

}  // namespace lv
