// A dialog's window: shows the caller's dialog in the caller's template until
// it ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/saver/message_boxes.h"
#include "platform/saver/window_system.h"

namespace lv {

// Shows dialog in a window made from dialogTemplate on system (X11, also for
// Auto, or Wayland: ResolveWindowSystem's choice) and returns the process
// exit code. On X11 it is transient for the X window owner when that is not
// 0; on Wayland it stands alone. scaleRequest 1..4 enlarges it by that
// factor; 0 takes the factor from the X display's Xft.dpi, and is 1 on
// Wayland, where the compositor's output scale applies. Its message boxes
// are transient for it, on its window system, and share its factor.
int RunDialog(const DialogTemplate& dialogTemplate, DialogProcedure& dialog, unsigned long owner,
              int32_t scaleRequest, WindowSystem system, HostMessageBoxes& messages);

}  // namespace lv
