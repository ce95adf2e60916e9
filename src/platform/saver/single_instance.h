// One full-screen display per X server and user: the first holds a lock
// file in a folder of the user's own that names its window and process, and
// removes it when it ends; a second start finds the lock held, raises that
// window and ends. A holder that is gone, stopped, or never showed a window
// does not keep a new start away.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {

// The X server a display name reaches, as "host:N" with the screen left out:
// the local server is ":N" whether named ":N", ":N.S", "unix:N",
// "localhost:N", "127.0.0.1:N" or by this machine's host name; host names are
// lower case, leading zeros are dropped, DECnet's "host::N" keeps its two
// colons. A name that does not parse is returned as it is.
std::string NormalisedDisplay(std::string_view displayName, std::string_view ownHostName);

// What the lock file says of its holder.
struct LockHolder {
  uint64_t window = 0;  // 0 while the holder has no window yet
  pid_t pid = 0;        // 0 when unknown
  ino_t inode = 0;      // the lock file that was found held
};

class FullScreenLock {
 public:
  FullScreenLock() = default;
  ~FullScreenLock();
  FullScreenLock(const FullScreenLock&) = delete;
  FullScreenLock& operator=(const FullScreenLock&) = delete;

  // Takes the lock for displayName and records this process in it. False when
  // another process holds it; then *holder says what it recorded. A lock file
  // that cannot be made at all (also for want of a folder) counts as taken by
  // us.
  bool Acquire(const std::string& displayName, LockHolder* holder);
  // Replaces the lock file found held (a stale holder's) by a new one and
  // takes that; false when meanwhile another process took a new lock.
  bool TakeOver(const std::string& displayName, const LockHolder& stale, LockHolder* holder);
  // Records the window of the display holding the lock.
  void RecordWindow(uint64_t window);
  // Lets the lock go and removes its file, unless another start has replaced
  // it meanwhile (taken it over as stale); the destructor does the same. A
  // process about to end by a signal calls it first, as it then runs no
  // destructors.
  void Release();

 private:
  int fd_ = -1;
  std::string path_;  // where the file held was taken
};

// The lock file's path, with the normalised display name in the file name.
// Its folder is $XDG_RUNTIME_DIR when that is a directory (not a link to
// one) of this user's that nobody else may write to, else "lumivanta" in the
// cache folder ($XDG_CACHE_HOME, or ~/.cache), made with mode 0700 when
// missing and held to the same test; there the file name also holds this
// machine's name. Empty when neither will do: never a folder that others may
// write to, where anyone could plant a lock that keeps the display away.
std::string FullScreenLockPath(const std::string& displayName);

// How a process stands, read from /proc.
enum class ProcessState { Running, Stopped, Gone };
ProcessState ProcessStateOf(pid_t pid);

}  // namespace lv
