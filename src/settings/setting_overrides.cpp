/*
 * Replaces chosen settings for one run, matching given and value by index to kSettingRanges, whose
 * member pointer selects the field.
 */
#include "settings/setting_overrides.h"

#include <cstddef>

namespace lv {

bool SettingOverrides::Any() const {
  for (bool g : given) {
    if (g) return true;
  }
  return false;
}

void ApplySettingOverrides(const SettingOverrides& overrides, SettingsRecord& settings, EngineParams& params) {
  // With nothing given, params is left as it was.
  if (!overrides.Any()) return;
  for (std::size_t i = 0; i < kSettingRanges.size(); ++i) {
    if (overrides.given[i]) settings.*kSettingRanges[i].field = overrides.value[i];
  }
  params = ComputeEngineParams(settings);
}

}  // namespace lv
