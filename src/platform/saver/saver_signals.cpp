#include "platform/saver/saver_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace lv {
namespace {

// A signal handler has no other way to reach the loop than static state.
// The handler may run on any thread that does not block the signals, so the
// flags are atomics, and lock-free, as a handler needs them.
std::atomic<int> g_endSignal{0};
std::atomic<bool> g_restart{false};
std::atomic<bool> g_modal{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
  if (sig == SIGUSR1) {
    g_restart.store(true);
  } else if (g_modal.load()) {
    // Delivered when the handler returns, with the default action.
    signal(sig, SIG_DFL);
    raise(sig);
  } else {
    // The first ending signal is the one the process ends by.
    int none = 0;
    g_endSignal.compare_exchange_strong(none, sig);
  }
  if (g_pipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
  }
}

}  // namespace

bool InstallSaverSignals() {
  if (g_pipe[0] < 0) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call of set-up or of a wait returns with EINTR,
  // so that the caller sees the signal instead of waiting on.
  action.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaction(sig, &action, nullptr);
  // A manager may have blocked them for us; unblock so they arrive.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

int SignalWakeFd() { return g_pipe[0]; }

void SetModalWait(bool waiting) {
  g_modal.store(waiting);
  // A signal that came before the wait (during set-up, say) ends it too.
  if (const int sig = g_endSignal.load(); waiting && sig != 0) EndBySignal(sig);
}

PendingSignals TakePendingSignals() {
  if (g_pipe[0] >= 0) {
    char buffer[64];
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  PendingSignals p;
  p.end = g_endSignal.load();
  p.restart = g_restart.exchange(false);
  return p;
}

void EndBySignal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace lv
