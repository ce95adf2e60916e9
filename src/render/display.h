// Everything a display run holds, from window creation to destruction, and
// the operations the window procedure calls on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/device.h"
#include "platform/gdi/fonts.h"
#include "platform/services.h"
#include "platform/window.h"
#include "math/random_source.h"
#include "render/camera.h"
#include "settings/setting_overrides.h"
#include "settings/settings_record.h"
#include "shells/shell_table.h"
#include "sparks/spark_pool.h"

namespace lv {

// The platform services a display run uses; all owned by the host.
struct DisplayServices {
  gfx::DriverFactory* drivers = nullptr;
  MessageBoxes* messages = nullptr;
  QuitRequests* quit = nullptr;
  Clock* clock = nullptr;
  std::string settingsDir;  // where "Q-LV2.ini" lives
  SettingOverrides overrides;  // from the command line, over the file's values
  // Opens the logo font; the host passes gdi::OpenFont, tests a stub.
  std::unique_ptr<gdi::Font> (*openFont)(const gdi::FontRequest&, std::string* error) = nullptr;
};

// The fields fall in three groups by who writes them; the passes only read
// the first two.
struct Display {
  // Set-up: written while the window is created (InitDirectDraw, InitDevice,
  // ReadDisplaySettings) and released with it; read by every frame.
  DisplayServices services;

  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;

  SettingsRecord settings;
  EngineParams params;

  std::unique_ptr<gfx::Driver> driver;
  std::unique_ptr<gfx::Surface> PrimarySurface;
  std::unique_ptr<gfx::Surface> RenderSurface;
  std::unique_ptr<gfx::Surface> SpriteTexture;
  std::unique_ptr<gfx::Surface> LogoTexture;
  // Set by InitDevice when the logo font could not be opened (the title card
  // is then drawn without its text); empty otherwise.
  std::string logoFontError;
  bool direct3D = false;
  std::unique_ptr<gfx::Device> device;

  std::array<uint16_t, 768> QuadIndexBuffer{};

  // Simulation: written by ComposeFrame's schedule, camera and ticks, before
  // the passes of the frame.
  RandomSource random;
  ShellTable shellTable;
  SparkPool sparkPool;
  Camera camera;
  uint32_t SimulationTicks = 0;
  uint32_t LastFrameTime = 0;

  // Pass scratch: overwritten by the drawing passes of every frame, through
  // the PassTargets that point at them; nothing carries over between frames.
  std::array<gfx::ScreenVertex, 512> BatchVerticesA{};
  std::array<gfx::ScreenVertex, 512> BatchVerticesB{};
  std::array<gfx::ScreenVertex, 512> ShellVertices{};
  std::array<uint16_t, 768> ShellIndices{};
};

// Window creation, in order: ClientWidth/ClientHeight, then these three.
void InitDirectDraw(Display& display, Window& window);
void InitDevice(Display& display);
// ClientWidth/ClientHeight from the window's client area, then
// InitDirectDraw and InitDevice, for runs where nothing stands between them.
void SetUpOnWindow(Display& display, Window& window);
// ReadSettings from services.settingsDir into settings and params, then
// services.overrides over them.
void ReadDisplaySettings(Display& display);

// One frame: schedule, fade, camera, ticks, passes, overlays, presentation.
void ComposeFrame(Display& display, Window& frameWindow);

// Window destruction: releases everything and posts a quit request.
void ReleaseDevice(Display& display);

}  // namespace lv
