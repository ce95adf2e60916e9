// Reading and writing "Q-LV2.ini", and where that file lives.
#pragma once

#include <string>

#include "platform/services.h"
#include "settings/settings_record.h"

namespace lv {

inline constexpr const char* kSettingsFileName = "Q-LV2.ini";

// The settings directory: $XDG_CONFIG_HOME/lumivanta, or
// $HOME/.config/lumivanta when that variable is unset, empty or relative.
// Empty when neither can be formed.
std::string DefaultSettingsDir();

// Reads "Q-LV2.ini" inside directory (if it can be opened), applies its lines
// to settings, replaces out-of-range values, and recomputes params. Never
// reports anything.
void ReadSettings(const std::string& directory, SettingsRecord& settings, EngineParams& params);

// Writes the whole record to "Q-LV2.ini" inside directory (creating the
// directory when missing), atomically: the old file stays exactly as it was
// unless the new one is complete. On failure shows the write-failure message
// once through messages and returns false.
bool WriteSettings(const std::string& directory, const SettingsRecord& settings, MessageBoxes& messages);

}  // namespace lv
