// The settings mode's window: shows the dialog until it ends.
#pragma once

#include <string>

#include "platform/services.h"

namespace lv {

// Shows the settings dialog, transient for the X window owner when it is not
// 0, and returns the process exit code.
int RunSettingsDialog(const std::string& settingsDir, unsigned long owner, MessageBoxes& messages);

}  // namespace lv
