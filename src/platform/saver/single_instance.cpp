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

// Letters, digits and dots stay; anything else becomes '_'.
std::string FileNamePart(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    out += plain ? c : '_';
  }
  return out;
}

// A directory of this user's that nobody else may write to; a link to one
// does not count, as the link can be changed under us.
bool IsPrivateDir(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct LockFolder {
  std::string dir;  // empty: none will do
  bool runtime = false;
};

LockFolder FindLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateDir(runtime)) return {runtime, true};
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  // Either may be there already; whether ours will do is checked below.
  mkdir(cache.c_str(), 0700);
  std::string dir = cache + "/lumivanta";
  mkdir(dir.c_str(), 0700);
  if (!IsPrivateDir(dir.c_str())) return {};
  return {dir, false};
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
  const LockFolder folder = FindLockFolder();
  if (folder.dir.empty()) return "";
  const std::string display = FileNamePart(NormalisedDisplay(displayName, OwnHostName()));
  if (folder.runtime) {
    return folder.dir + "/lumivanta-" + std::to_string(geteuid()) + "-fullscreen" + display + ".lock";
  }
  // The cache folder may be in a home shared by machines over the network,
  // whose local displays have the same names.
  return folder.dir + "/fullscreen-" + FileNamePart(Lower(OwnHostName())) + display + ".lock";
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

FullScreenLock::~FullScreenLock() { Release(); }

void FullScreenLock::Release() {
  if (fd_ < 0) return;
  // The file goes with the show, unless a later start found this holder
  // stale and replaced it: the file at the path is then that start's.
  struct stat held {}, named {};
  if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
      named.st_dev == held.st_dev) {
    unlink(path_.c_str());
  }
  close(fd_);
  fd_ = -1;
  path_.clear();
}

bool FullScreenLock::Acquire(const std::string& displayName, LockHolder* holder) {
  if (holder) *holder = LockHolder{};
  const std::string path = FullScreenLockPath(displayName);
  if (path.empty()) return true;
  // A stale lock replaced between our open and our flock leaves us holding a
  // file no longer at the path: then try the new one.
  for (int attempt = 0; attempt < 4; ++attempt) {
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
      path_ = path;
      RecordWindow(0);
      return true;
    }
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
  return true;
}

bool FullScreenLock::TakeOver(const std::string& displayName, const LockHolder& stale, LockHolder* holder) {
  const std::string path = FullScreenLockPath(displayName);
  struct stat named {};
  if (!path.empty() && stat(path.c_str(), &named) == 0 && named.st_ino == stale.inode) unlink(path.c_str());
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
