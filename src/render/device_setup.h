// The pieces of device set-up and teardown below the window procedure's calls
// in display.h: the shared geometry, the two textures and the failure texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// The faces tried for the logo, in order: the requested one, then condensed
// heavy faces whose italic keeps "Version 2.1.0" inside the texture.
std::vector<gdi::FontRequest> LogoFontRequests();
// How many pixel columns the title card's text in font reaches into the
// texture's last two columns or past its right edge; 0 when every line fits.
int32_t LogoOverrun(const gdi::Font& font);
// The first of LogoFontRequests whose lines fit, else the one that overruns
// least, narrowed until it fits (down to 70 % of its width); null when none
// opens. *error is empty, or says what is missing.
std::unique_ptr<gdi::Font> OpenLogoFont(std::unique_ptr<gdi::Font> (*openFont)(const gdi::FontRequest&,
                                                                               std::string* error),
                                        std::string* error);

// QuadIndexBuffer, then BatchVerticesA and BatchVerticesB at their start values.
void InitQuadBuffers(Display& display);

// The grey radial ramp: level 255 - 8 x trunc(distance from (32, 32)), not
// below 0.
void DrawSpriteTexture(gfx::Surface& texture);

// Grey background and the three lines of the title card. Without a font only
// the background is drawn.
void DrawLogoTexture(gfx::Surface& texture, const gdi::Font* font);
// The same card on any canvas, the background over the whole of it.
void DrawLogoCard(gdi::Canvas& canvas, const gdi::Font* font);

// Releases the textures, the device, the surfaces and the driver, in
// ReleaseDevice's order, without a quit request.
void ReleaseSurfaces(Display& display);
// A new client size for a running display: the surfaces, textures and device
// are made again at window's size; pools, camera, ticks, settings and the
// random source carry on.
void RemakeSurfaces(Display& display, Window& window);

// Releases RenderSurface, PrimarySurface and the driver, then posts a quit
// request with code 0.
void ReleaseDirectDraw(Display& display);

}  // namespace lv
