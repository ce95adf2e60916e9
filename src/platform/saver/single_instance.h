// One full-screen display per X display and user: the first holds a lock
// file in the runtime directory that names its window; a second start finds
// the lock held, raises that window and ends.
#pragma once

#include <cstdint>
#include <string>

namespace lv {

class FullScreenLock {
 public:
  FullScreenLock() = default;
  ~FullScreenLock();
  FullScreenLock(const FullScreenLock&) = delete;
  FullScreenLock& operator=(const FullScreenLock&) = delete;

  // Takes the lock for displayName. False when another process holds it;
  // then *otherWindow is the window it recorded (0 when none yet). A lock
  // file that cannot be made at all counts as taken by us.
  bool Acquire(const std::string& displayName, uint64_t* otherWindow);
  // Records the window of the display holding the lock.
  void RecordWindow(uint64_t window);

 private:
  int fd_ = -1;
};

// The lock file's path: $XDG_RUNTIME_DIR, else the temporary directory,
// with the user id and the display name in the file name.
std::string FullScreenLockPath(const std::string& displayName);

}  // namespace lv
