// The nine user settings and the engine parameters derived from them.
#pragma once

#include <cstdint>

namespace lv {

// Start values are those used when the file or a key is missing.
struct SettingsRecord {
  int32_t Quality = 2;
  int32_t LightPower = 2;
  int32_t LightRange = 2;
  int32_t StartTime = 30;
  int32_t FrameRate = 0;
  int32_t AfterImage = 0;
  int32_t WaterDraw = 1;
  int32_t Reflect = 1;
  int32_t Flash = 0;
};

// What the display reads of the settings; computed at the end of every read.
struct EngineParams {
  float QualityScale = 0.9f;
  int32_t LaunchIntervalMin = 27;
  int32_t LaunchIntervalMax = 45;
  int32_t LightRange = 2;
  int32_t LightPower = 2;
  int32_t Flash = 0;
  uint16_t AfterImage = 0;
  uint16_t WaterDraw = 1;
  uint16_t Reflect = 1;
  uint16_t FrameRate = 0;
};

EngineParams ComputeEngineParams(const SettingsRecord& settings);

}  // namespace lv
