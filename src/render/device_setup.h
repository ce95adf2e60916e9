// The pieces of device set-up and teardown below the window procedure's calls
// in display.h: the shared geometry, the two textures and the failure texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device.h"
#include "platform/gdi/fonts.h"
#include "render/display.h"

namespace lv {

// Captions and texts of the set-up failure messages.
inline constexpr const char* kDirectDrawCaption = "Q-LV2";
inline constexpr const char* kDeviceCaption = "Q-Lumivanta2";
inline constexpr const char* kNoDirectDrawText = "あら～、DirectDraw起動できないよ";
inline constexpr const char* kNoCooperationText = "DirectDraw使わせてくれないって・・";
inline constexpr const char* kNoPrimarySurfaceText = "画面のデータ利用禁止みたい";
inline constexpr const char* kNoSurfaceDescText = "画面のデータくれないって";
inline constexpr const char* kNoRenderSurfaceText = "画像を保管しておくメモリないってさ";
inline constexpr const char* kNoDeviceText = "どうやら3Dデバイスが存在しないようですよ";

// The logo font as requested; OpenFont falls back to an installed heavy face.
gdi::FontRequest LogoFontRequest();

// QuadIndexBuffer, then BatchVerticesA and BatchVerticesB at their start values.
void InitQuadBuffers(Display& display);

// The grey radial ramp: level 255 - 8 x trunc(distance from (32, 32)), not
// below 0.
void DrawSpriteTexture(gfx::Surface& texture);

// Grey background and the three lines of the title card. Without a font only
// the background is drawn.
void DrawLogoTexture(gfx::Surface& texture, const gdi::Font* font);

// Releases RenderSurface, PrimarySurface and the driver, then posts a quit
// request with code 0.
void ReleaseDirectDraw(Display& display);

}  // namespace lv
