#include "platform/saver/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lv {

std::string FullScreenLockPath(const std::string& displayName) {
  std::string name;
  for (char c : displayName) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
    name += plain ? c : '_';
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && runtime[0] == '/' ? runtime : "/tmp";
  return dir + "/lumivanta-" + std::to_string(getuid()) + "-fullscreen" + name + ".lock";
}

FullScreenLock::~FullScreenLock() {
  if (fd_ >= 0) close(fd_);
}

bool FullScreenLock::Acquire(const std::string& displayName, uint64_t* otherWindow) {
  if (otherWindow) *otherWindow = 0;
  const std::string path = FullScreenLockPath(displayName);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    return true;
  }
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  if (n > 0 && otherWindow) *otherWindow = std::strtoull(text, nullptr, 10);
  return false;
}

void FullScreenLock::RecordWindow(uint64_t window) {
  if (fd_ < 0) return;
  const std::string text = std::to_string(window) + "\n";
  if (ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] ssize_t n = pwrite(fd_, text.data(), text.size(), 0);
  }
}

}  // namespace lv
