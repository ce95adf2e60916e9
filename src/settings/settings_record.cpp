#include "settings/settings_record.h"

namespace lv {

EngineParams ComputeEngineParams(const SettingsRecord& s) {
  static constexpr float kQualityScales[6] = {0.7f, 0.8f, 0.9f, 1.0f, 1.3f, 2.0f};
  EngineParams p;
  // Quality is range-checked by every reader; clamp anyway so a record built
  // by hand can never index out of the table.
  const int32_t q = s.Quality < 0 ? 0 : (s.Quality > 5 ? 5 : s.Quality);
  p.QualityScale = kQualityScales[q];
  p.LaunchIntervalMin = s.StartTime * 9 / 10;
  p.LaunchIntervalMax = s.StartTime * 3 / 2;
  p.LightRange = s.LightRange;
  p.LightPower = s.LightPower;
  p.Flash = s.Flash;
  p.AfterImage = static_cast<uint16_t>(s.AfterImage);
  p.WaterDraw = static_cast<uint16_t>(s.WaterDraw);
  p.Reflect = static_cast<uint16_t>(s.Reflect);
  p.FrameRate = static_cast<uint16_t>(s.FrameRate);
  return p;
}

}  // namespace lv
