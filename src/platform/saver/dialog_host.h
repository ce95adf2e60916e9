// A dialog's window: shows the caller's dialog in the caller's template until
// it ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/saver/message_boxes.h"

namespace lv {

// Shows dialog in a window made from dialogTemplate, transient for the X
// window owner when it is not 0, and returns the process exit code. scaleRequest 1..4 enlarges it by that
// factor; 0 takes the factor from the display's Xft.dpi. Its message boxes
// are transient for it and share its factor.
int RunDialog(const DialogTemplate& dialogTemplate, DialogProcedure& dialog, unsigned long owner,
              int32_t scaleRequest, HostMessageBoxes& messages);

}  // namespace lv
