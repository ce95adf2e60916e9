/*
 * Replaces a file by building the new contents under a temporary name and renaming it over the old
 * one. ReplaceFile and CanReplaceFile both open the target's directory first and pass that
 * descriptor to every later step, so the temporary file and the target stay in one directory. Each
 * failing path closes what it opened and reports the errno of the step that failed.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lv {
namespace {

struct Split {
  std::string directory;  // "." for a bare name
  std::string name;
};

// "/a" splits into "/" and "a"; "dir/" leaves an empty name, which OpenDirectoryFor refuses.
Split SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool Failed(std::string* error, int code) {
  if (error) *error = std::strerror(code);
  return false;
}

// A new file of our own beside the target; -1 with errno set on failure.
int CreateTemporary(int dir, const std::string& name, std::string& temporary) {
  // O_EXCL makes a taken name fail with EEXIST, and only that error moves on to the next number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    const int fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// write may take only part of the text, so the rest is offered again; a zero return sets EIO so
// that callers find a reason in errno.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Opens the directory of path and checks that its name is no directory.
int OpenDirectoryFor(const std::string& path, Split& split, std::string* error) {
  split = SplitPath(path);
  if (split.name.empty() || split.name == "." || split.name == "..") {
    Failed(error, EISDIR);
    return -1;
  }
  const int dir = open(split.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    Failed(error, errno);
    return -1;
  }
  struct stat old;
  if (fstatat(dir, split.name.c_str(), &old, 0) == 0 && S_ISDIR(old.st_mode)) {
    close(dir);
    Failed(error, EISDIR);
    return -1;
  }
  return dir;
}

}  // namespace

bool CanReplaceFile(const std::string& path, std::string* error) {
  Split split;
  const int dir = OpenDirectoryFor(path, split, error);
  if (dir < 0) return false;
  std::string temporary;
  const int fd = CreateTemporary(dir, split.name, temporary);
  // Saved first, because close and unlinkat may overwrite errno.
  const int code = errno;
  if (fd >= 0) {
    close(fd);
    unlinkat(dir, temporary.c_str(), 0);
  }
  close(dir);
  return fd >= 0 || Failed(error, code);
}

bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  Split split;
  const int dir = OpenDirectoryFor(path, split, error);
  if (dir < 0) return false;
  std::string temporary;
  const int fd = CreateTemporary(dir, split.name, temporary);
  if (fd < 0) {
    const int code = errno;
    close(dir);
    return Failed(error, code);
  }
  // The data must reach the disk before the rename gives it the target's name.
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  int code = errno;
  // close can report a late write error; an earlier failure keeps its own code.
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && renameat(dir, temporary.c_str(), dir, split.name.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) unlinkat(dir, temporary.c_str(), 0);
  else fsync(dir);  // makes the rename itself last
  close(dir);
  return ok || Failed(error, code);
}

}  // namespace lv
