// X error handling for a program that draws into windows it does not own:
// errors are noted instead of ending the process, and a lost connection ends
// the display quietly.
#pragma once

namespace lv::x11 {

// Installs the process's X error and I/O error handlers (after any library
// that installs its own). An error is remembered with the resource it names;
// a lost connection ends the process at once with exit code 0.
void InstallErrorHandlers();

// True when an X error named this resource (window, drawable) since the last
// call for it; forgets it.
bool TakeErrorFor(unsigned long resource);

// While one exists, X errors of requests with the given major opcode (an
// extension's requests) are counted here instead of reaching the process's
// handler; other errors go on to that handler. Sync before reading Count()
// so that the server's answer to the requests has arrived. One at a time,
// on the thread that uses the display.
class ErrorTrap {
 public:
  explicit ErrorTrap(int majorOpcode);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  int Count() const;
};

}  // namespace lv::x11
