/*
 * Adds call restarting to the saver's signal handlers.
 */
#include "platform/saver/render_signals.h"

#include <signal.h>

#include <initializer_list>

#include "platform/saver/saver_signals.h"

namespace lv {

bool InstallRenderSignals() {
  if (!InstallSaverSignals()) return false;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {};
    // Reads back the installed action, so its handler and mask survive when only the restart flag
    // is added.
    if (sigaction(sig, nullptr, &action) != 0) return false;
    action.sa_flags |= SA_RESTART;
    if (sigaction(sig, &action, nullptr) != 0) return false;
  }
  return true;
}

int PendingEndSignal() { return TakePendingSignals().end; }

}  // namespace lv
