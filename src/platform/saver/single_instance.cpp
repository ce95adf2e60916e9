/*
 * Keeps one lock file per user and X server and reads from it who holds the lock. Acquire derives
 * the path from the display name, locks the file and writes a record with window 0 and the process
 * id, which RecordWindow rewrites once a window exists. If the lock is held elsewhere, Acquire
 * reports that record, ProcessStateOf can judge the process in it, and TakeOver replaces the file
 * of a stale holder. The kernel ties the lock to the open descriptor in fd_, so a crash releases
 * it as well.
 */
#include "platform/saver/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lv {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsLocalHost(const std::string& host, std::string_view ownHostName) {
  if (host.empty() || host == "unix" || host == "localhost" || host == "localhost.localdomain" ||
      host == "127.0.0.1" || host == "::1" || host == "[::1]") {
    return true;
  }
  return !ownHostName.empty() && host == Lower(ownHostName);
}

std::string OwnHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

// For example "LOCALHOST:00.1" splits into host "LOCALHOST" and tail "00.1"; the screen is
// dropped, "00" shrinks to "0", the local host is cleared and ":0" results.
std::string NormalisedDisplay(std::string_view name, std::string_view ownHostName) {
  // The last colon is the separator, since IPv6 and DECnet hosts contain colons themselves.
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  std::string_view host = name.substr(0, colon);
  const std::string_view tail = name.substr(colon + 1);
  // The display number, then nothing or "." and the screen number.
  size_t digits = 0;
  while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') ++digits;
  if (digits == 0) return std::string(name);
  if (digits < tail.size()) {
    if (tail[digits] != '.' || digits + 1 == tail.size()) return std::string(name);
    for (size_t i = digits + 1; i < tail.size(); ++i) {
      if (tail[i] < '0' || tail[i] > '9') return std::string(name);
    }
  }
  std::string_view number = tail.substr(0, digits);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);

  // "node::0" leaves the host "node:", whose single trailing colon marks DECnet. A host ending in
  // two colons, as in "fe80:::0", is taken as an IPv6 address instead.
  const bool decnet = !host.empty() && host.back() == ':' && (host.size() < 2 || host[host.size() - 2] != ':');
  if (decnet) host.remove_suffix(1);
  std::string protocol;
  // Splits off a prefix such as "tcp/" or "unix/". A host that starts with a slash is a path and
  // stays whole.
  if (const size_t slash = host.find('/'); slash != std::string_view::npos && host.front() != '/') {
    protocol = Lower(host.substr(0, slash));
    host.remove_prefix(slash + 1);
  }
  std::string hostName = Lower(host);
  if (!decnet && (protocol == "unix" || protocol == "local" || IsLocalHost(hostName, ownHostName))) hostName.clear();
  return hostName + (decnet ? "::" : ":") + std::string(number);
}

std::string FullScreenLockPath(const std::string& displayName) {
  std::string name;
  // Replacing everything but letters, digits and dots also removes slashes, so a display name
  // cannot lead into another directory. ":0" becomes "_0".
  for (char c : NormalisedDisplay(displayName, OwnHostName())) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    name += plain ? c : '_';
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative runtime directory is ignored. In the shared /tmp the user id in the file name keeps
  // users apart.
  std::string dir = runtime && runtime[0] == '/' ? runtime : "/tmp";
  return dir + "/lumivanta-" + std::to_string(getuid()) + "-fullscreen" + name + ".lock";
}

ProcessState ProcessStateOf(pid_t pid) {
  // Zero and negative numbers would make kill address process groups instead of one process.
  if (pid <= 0) return ProcessState::Gone;
  // Signal 0 only tests for existence. Other errors, such as a lack of permission, still mean that
  // the process exists.
  if (kill(pid, 0) != 0 && errno == ESRCH) return ProcessState::Gone;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return ProcessState::Running;  // no /proc to ask: alive, as kill said
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  // "pid (name) S ...": the name may hold spaces and parentheses.
  const std::string_view stat(text, n);
  // Searching from the end copes with a name that holds a parenthesis: in "42 (a) b) T 1" the
  // state is the T two places after the last one.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size()) return ProcessState::Running;
  switch (stat[close + 2]) {
    case 'T':
    case 't':
      return ProcessState::Stopped;
    // A zombie still answers kill although its program has ended, so it counts as gone.
    case 'Z':
    case 'X':
      return ProcessState::Gone;
    default:
      return ProcessState::Running;
  }
}

FullScreenLock::~FullScreenLock() {
  if (fd_ >= 0) close(fd_);
}

bool FullScreenLock::Acquire(const std::string& displayName, LockHolder* holder) {
  if (holder) *holder = LockHolder{};
  const std::string path = FullScreenLockPath(displayName);
  // A stale lock replaced between our open and our flock leaves us holding a
  // file no longer at the path: then try the new one.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // There is no O_TRUNC because the file may hold another process's record. O_NOFOLLOW makes the
    // open fail on a symbolic link.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return true;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat named {};
      if (stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
        close(fd);
        continue;
      }
      fd_ = fd;
      RecordWindow(0);
      return true;
    }
    // A record "41943042 1234" gives window 41943042 and pid 1234, the second parse starting where
    // the first stopped. If the holder has locked the file but not written yet, both stay 0.
    char text[64] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (holder) {
      holder->inode = opened.st_ino;
      if (n > 0) {
        char* end = nullptr;
        holder->window = std::strtoull(text, &end, 10);
        holder->pid = static_cast<pid_t>(std::strtol(end, nullptr, 10));
      }
    }
    return false;
  }
  // Four lost races count as taken, but fd_ stays -1, so RecordWindow then does nothing.
  return true;
}

bool FullScreenLock::TakeOver(const std::string& displayName, const LockHolder& stale, LockHolder* holder) {
  const std::string path = FullScreenLockPath(displayName);
  struct stat named {};
  // The inode check spares a lock file that another process has put there since. Unlinking does
  // not end the old holder's lock; it leaves that lock on a file without a name, so Acquire can
  // create and lock a new one.
  if (stat(path.c_str(), &named) == 0 && named.st_ino == stale.inode) unlink(path.c_str());
  return Acquire(displayName, holder);
}

void FullScreenLock::RecordWindow(uint64_t window) {
  if (fd_ < 0) return;
  const std::string text = std::to_string(window) + " " + std::to_string(getpid()) + "\n";
  // Emptying the file first keeps the tail of a longer old record from surviving behind a shorter
  // new one.
  if (ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] ssize_t n = pwrite(fd_, text.data(), text.size(), 0);
  }
}

}  // namespace lv
