// Signals of a headless run: TERM, INT and HUP are noted as for a display
// (see saver_signals.h) and the run looks for them between frames, so every
// write in hand resumes after a signal instead of failing half done.
#pragma once

namespace lv {

// Installs the display's handlers, made to restart interrupted calls.
bool InstallRenderSignals();

// The ending signal that arrived, 0 for none.
int PendingEndSignal();

}  // namespace lv
