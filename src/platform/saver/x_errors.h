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

}  // namespace lv::x11
