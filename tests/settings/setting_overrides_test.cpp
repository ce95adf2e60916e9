// Settings given for one run: the ranges the command line checks are the
// file's, and applying them recomputes the engine parameters.
#include "settings/setting_overrides.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings_file.h"

namespace lv {
namespace {

// The file reader keeps exactly the values the command line accepts: each
// bound stays, one beyond it is replaced.
TEST(SettingOverrides, RangesAreThoseTheFileReaderKeeps) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lv-setting-ranges";
  std::filesystem::create_directories(dir);
  for (const SettingRange& range : kSettingRanges) {
    for (int32_t value : {range.low - 1, range.low, range.high, range.high + 1}) {
      SCOPED_TRACE(std::string(range.key) + "=" + std::to_string(value));
      std::ofstream(dir / kSettingsFileName) << range.key << "=" << value << "\n";
      SettingsRecord settings;
      EngineParams params;
      ReadSettings(dir.string(), settings, params);
      const bool inRange = value >= range.low && value <= range.high;
      EXPECT_EQ(settings.*range.field == value, inRange);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(SettingOverrides, ApplyingSetsOnlyTheGivenValuesAndRecomputesTheParameters) {
  SettingsRecord settings;
  settings.Quality = 4;
  settings.Flash = 1;
  EngineParams params = ComputeEngineParams(settings);
  SettingOverrides overrides;
  overrides.given[3] = true;  // StartTime
  overrides.value[3] = 5;
  overrides.given[8] = true;  // Flash
  overrides.value[8] = 0;
  ApplySettingOverrides(overrides, settings, params);
  EXPECT_EQ(settings.Quality, 4);
  EXPECT_EQ(settings.StartTime, 5);
  EXPECT_EQ(settings.Flash, 0);
  EXPECT_EQ(params.LaunchIntervalMin, 4);
  EXPECT_EQ(params.LaunchIntervalMax, 7);
  EXPECT_EQ(params.Flash, 0);
  EXPECT_EQ(params.QualityScale, 1.3f);
}

}  // namespace
}  // namespace lv
