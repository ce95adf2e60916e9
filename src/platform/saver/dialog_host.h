// The settings mode's window: shows the dialog until it ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/saver/message_boxes.h"

namespace lv {

// Shows the settings dialog, transient for the X window owner when it is not
// 0, and returns the process exit code. scaleRequest 1..4 enlarges it by that
// factor; 0 takes the factor from the display's Xft.dpi. Its message boxes
// are transient for it and share its factor.
int RunSettingsDialog(const std::string& settingsDir, unsigned long owner, int32_t scaleRequest,
                      HostMessageBoxes& messages);

}  // namespace lv
