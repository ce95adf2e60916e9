// Signals of the screen-saver managers: SIGTERM, SIGINT and SIGHUP start the
// same orderly teardown as a close request, after which the process ends by
// that signal with its default action; SIGUSR1 restarts the display.
#pragma once

namespace lv {

struct PendingSignals {
  int end = 0;           // the ending signal, 0 for none
  bool restart = false;  // SIGUSR1 arrived
};

// Installs the handlers. They only note the signal and wake the message loop
// through a pipe whose read end WakeFd() gives.
bool InstallSaverSignals();
int SignalWakeFd();

// What arrived since the last call; empties the wake pipe.
PendingSignals TakePendingSignals();

// While a modal wait is marked (a message box that the loop cannot leave),
// an ending signal ends the process at once by its default action: a
// manager stopping the program must not wait for someone to press OK. An
// ending signal already pending when the wait begins ends the process then.
void SetModalWait(bool waiting);

// Restores the default action of sig and raises it; returns only if the
// signal does not end the process.
void EndBySignal(int sig);

}  // namespace lv
