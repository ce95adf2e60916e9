// A display run in a real window: full screen, the desktop window, or a
// foreign X window (preview, --window-id, --root).
#pragma once

#include <string>

#include "platform/saver/display_request.h"
#include "platform/saver/saver_client.h"

namespace lv {

// Runs client in request.target until it ends and returns the exit
// code: 0 after an orderly end, 1 when there is no X display, 255 when the
// given window is not a window. A run ended by SIGTERM, SIGINT or SIGHUP
// ends the process by that signal after the teardown.
int RunDisplayMode(const DisplayRequest& request, SaverClient& client);

// The settings dialog's owner: the window id when it names a window on the
// X display, else 0.
unsigned long SettingsOwner(uint64_t windowId);

}  // namespace lv
