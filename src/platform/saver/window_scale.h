// The whole-number factor by which the program's own windows (the settings
// dialog, the message boxes) enlarge their 1x pictures on a high-DPI screen.
#pragma once

#include <cstdint>

#include "platform/saver/window_system.h"

namespace lv {

inline constexpr int32_t kLargestWindowScale = 4;

// 2 at 192 dpi or more, 1 below and for a value that is no number.
int32_t ScaleForDpi(double dpi);

// The scale for the X resources in text (the RESOURCE_MANAGER property, as
// xrdb sets it): from Xft.dpi, 1 when it is missing or text is null.
int32_t ScaleFromResources(const char* text);

// requested when it is 1..kLargestWindowScale. Otherwise on X11 from the
// resources of the display $DISPLAY names, 1 without one; on Wayland 1, as
// the compositor's output scale is applied there by SDL (a high-DPI window's
// buffers are made at the output's scale), and an X server's Xft.dpi, of
// XWayland say, is no word on the compositor's outputs.
int32_t ResolveWindowScale(int32_t requested, WindowSystem system);

}  // namespace lv
