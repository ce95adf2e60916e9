#include "platform/saver/x_errors.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdlib>

namespace lv::x11 {
namespace {

// Xlib's handlers take no user data, so the few resources named by recent
// errors are kept here. Only the message-loop thread touches them.
struct ErrorNotes {
  std::array<unsigned long, 16> resources{};
  unsigned count = 0;
};
ErrorNotes g_notes;

int NoteError(::Display*, XErrorEvent* event) {
  g_notes.resources[g_notes.count % g_notes.resources.size()] = event->resourceid;
  ++g_notes.count;
  return 0;
}

int ConnectionLost(::Display*) {
  // The server or the window's owner is gone; there is nothing left to draw
  // into and no one to tell. Xlib would exit with status 1 after return.
  std::_Exit(0);
}

// The trap in force, if any: Xlib's handler takes no user data either.
struct TrapState {
  bool active = false;
  int majorOpcode = 0;
  int count = 0;
  int (*previous)(::Display*, XErrorEvent*) = nullptr;
};
TrapState g_trap;

int TrapError(::Display* display, XErrorEvent* event) {
  if (g_trap.active && event->request_code == g_trap.majorOpcode) {
    ++g_trap.count;
    return 0;
  }
  return g_trap.previous ? g_trap.previous(display, event) : NoteError(display, event);
}

}  // namespace

ErrorTrap::ErrorTrap(int majorOpcode) {
  g_trap.active = true;
  g_trap.majorOpcode = majorOpcode;
  g_trap.count = 0;
  g_trap.previous = XSetErrorHandler(TrapError);
}

ErrorTrap::~ErrorTrap() {
  XSetErrorHandler(g_trap.previous);
  g_trap = TrapState{};
}

int ErrorTrap::Count() const { return g_trap.count; }

void InstallErrorHandlers() {
  XSetErrorHandler(NoteError);
  XSetIOErrorHandler(ConnectionLost);
}

bool TakeErrorFor(unsigned long resource) {
  bool found = false;
  for (unsigned long& r : g_notes.resources) {
    if (r == resource && resource != 0) {
      r = 0;
      found = true;
    }
  }
  return found;
}

}  // namespace lv::x11
