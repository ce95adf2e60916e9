#include "platform/saver/render_signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace lv {
namespace {

// A signal handler has no other way to reach the run than static state.
static_assert(std::atomic<int>::is_always_lock_free, "the handler's flag must be safe in a signal handler");
std::atomic<int> g_endSignal{0};

void OnEndSignal(int sig) {
  int none = 0;
  g_endSignal.compare_exchange_strong(none, sig);
}

// SIGUSR1, which restarts a display, means nothing here.
void OnOtherSignal(int) {}

}  // namespace

bool InstallRenderSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = OnEndSignal;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigaction(sig, &action, nullptr) != 0) return false;
    sigaddset(&set, sig);
  }
  action.sa_handler = OnOtherSignal;
  if (sigaction(SIGUSR1, &action, nullptr) != 0) return false;
  sigaddset(&set, SIGUSR1);
  action.sa_handler = SIG_IGN;
  if (sigaction(SIGPIPE, &action, nullptr) != 0) return false;
  // A manager may have blocked them for us; unblock so they arrive.
  return sigprocmask(SIG_UNBLOCK, &set, nullptr) == 0;
}

int PendingEndSignal() { return g_endSignal.load(); }

}  // namespace lv
