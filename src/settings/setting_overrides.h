// Settings given for one run on the command line. They replace the file's
// values after every read of the file and are never written back.
#pragma once

#include <array>
#include <cstdint>

#include "settings/settings_record.h"

namespace lv {

// One setting as the command line names it, with the range the file keeps.
struct SettingRange {
  const char* key;                 // the file's key
  int32_t SettingsRecord::*field;
  int32_t low, high;
  bool isSwitch;                   // 0 off, 1 on
};

// In the file's order.
inline constexpr std::array<SettingRange, 9> kSettingRanges{{
    {"Quality", &SettingsRecord::Quality, 0, 5, false},
    {"LightPower", &SettingsRecord::LightPower, 1, 8, false},
    {"LightRange", &SettingsRecord::LightRange, 1, 8, false},
    {"StartTime", &SettingsRecord::StartTime, 5, 100, false},
    {"FrameRate", &SettingsRecord::FrameRate, 0, 2, false},
    {"AfterImage", &SettingsRecord::AfterImage, 0, 192, false},
    {"WaterDraw", &SettingsRecord::WaterDraw, 0, 1, true},
    {"Reflect", &SettingsRecord::Reflect, 0, 1, true},
    {"Flash", &SettingsRecord::Flash, 0, 1, true},
}};

struct SettingOverrides {
  // given[i]: kSettingRanges[i] is overridden by value[i], which lies in its range.
  std::array<bool, 9> given{};
  std::array<int32_t, 9> value{};
  bool Any() const;
};

// Puts the overridden values into settings and recomputes params from it.
void ApplySettingOverrides(const SettingOverrides& overrides, SettingsRecord& settings, EngineParams& params);

}  // namespace lv
