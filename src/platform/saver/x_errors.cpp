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

}  // namespace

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
