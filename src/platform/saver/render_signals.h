// Signals of a headless run: TERM, INT and HUP are noted, and the run looks
// for them between frames. They interrupt a blocking call (no SA_RESTART),
// so none waits on for ever with the signal noted but unseen; every write of
// the run goes on after an interruption. SIGPIPE is ignored, so that a video
// whose reader has gone fails to be written (EPIPE) instead of ending the
// process.
#pragma once

namespace lv {

// Installs the handlers.
bool InstallRenderSignals();

// The ending signal that arrived, 0 for none.
int PendingEndSignal();

}  // namespace lv
