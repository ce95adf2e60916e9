/*
 * Replaces a file whole: the new text goes into a temporary file in the target's own folder, which
 * is then renamed over the old name, so a reader opens either the old text or the new.
 * BeginReplacement opens the folder, checks the target and makes the temporary; the caller writes
 * to its descriptor and ends with CommitReplacement or AbandonReplacement. PendingFile carries the
 * state between these calls, and an empty temporary name in it means the file has no name yet.
 * ReplaceFile runs the whole sequence, while CanReplaceFile only tries the first steps.
 */
#include "platform/files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lv {
namespace {

constexpr std::string_view kSuffix = ".tmp";

struct Split {
  std::string directory;  // "." for a bare name
  std::string name;
};

// "/a" gives "/" and "a"; "a/b/" gives "a/b" and an empty name, which OpenDirectoryFor refuses.
Split SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Takes the code as an argument because cleaning up before the report may change errno.
bool Failed(std::string* error, int code) {
  if (error) *error = std::strerror(code);
  return false;
}

bool Failed(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Name "a.txt" in process 42 at attempt 0 with ".tmp" gives ".a.txt.42.0.tmp".
// ClearStaleTemporaries takes this form apart, so the two must change together.
std::string TemporaryName(std::string_view name, std::string_view suffix, int attempt) {
  std::string text = ".";
  text += name;
  text += "." + std::to_string(getpid()) + "." + std::to_string(attempt);
  text += suffix;
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Root passes the sticky bit's test with CAP_FOWNER.
bool MayRemoveOthersFiles() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1u;
}

// Immutable and append-only entries cannot be renamed over, nor can
// anything in an append-only folder.
bool Unchangeable(int dir, const char* name) {
  // An empty name asks about the folder dir itself. A failed query counts as changeable, which
  // leaves the verdict to the later calls.
  struct statx st;
  if (statx(dir, name, AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0), STATX_TYPE, &st) != 0) {
    return false;
  }
  const uint64_t flags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  // The mask drops attributes the file system does not report.
  return (st.stx_attributes & st.stx_attributes_mask & flags) != 0;
}

// The unnamed file can be named later: /proc/self/fd shows it.
bool NameableLater(int fd) {
  // Compares device and inode, so a /proc that is not mounted or shows something else counts as
  // no.
  struct stat own, shown;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return fstat(fd, &own) == 0 && stat(self.c_str(), &shown) == 0 && own.st_dev == shown.st_dev &&
         own.st_ino == shown.st_ino;
}

// Opens the folder of path and checks its name (not whether it may be replaced).
int OpenDirectoryFor(const std::string& path, Split& split, std::string* error) {
  split = SplitPath(path);
  if (split.name.empty() || split.name == "." || split.name == "..") {
    Failed(error, EISDIR);
    return -1;
  }
  const int dir = open(split.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Failed(error, errno);
  return dir;
}

void Close(PendingFile& file) {
  if (file.fd >= 0) close(file.fd);
  if (file.dir >= 0) close(file.dir);
  file.fd = -1;
  file.dir = -1;
}

}  // namespace

// Returns -1 with errno set on failure. An unnamed file leaves temporary empty, so there is
// nothing to unlink, and it vanishes when closed.
int CreateTemporaryFile(int dir, std::string_view name, std::string_view suffix, bool unnamed, mode_t mode,
                        std::string& temporary) {
  temporary.clear();
  if (unnamed) return openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryName(name, suffix, attempt);
    // O_EXCL makes a taken name fail with EEXIST instead of opening a file that is already there;
    // only then is the next number tried.
    const int fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool NameTemporaryFile(int fd, int dir, std::string_view name, std::string_view suffix, std::string& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryName(name, suffix, attempt);
    // The /proc entry is a symbolic link, so it has to be followed to reach the open file. A link
    // cannot take the place of an existing name, which is why the file gets a temporary name first
    // and is renamed afterwards.
    if (linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return false;
}

void ClearStaleTemporaries(int dir, const std::function<bool(std::string_view)>& ours, std::string_view suffix) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and dir stays
  // open for the caller. The two share one read position, hence the rewind.
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  rewinddir(entries);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(entries)) {
    // "." NAME "." PID "." N suffix, read from the end.
    std::string_view rest(entry->d_name);
    if (rest.size() <= suffix.size() || rest[0] != '.' || rest.substr(rest.size() - suffix.size()) != suffix) continue;
    rest = rest.substr(1, rest.size() - 1 - suffix.size());
    // Read from the end because the name may hold dots itself: "a.txt.42.0" splits at 8 and then
    // at 5, into "a.txt", "42" and "0".
    const size_t numberDot = rest.rfind('.');
    if (numberDot == std::string_view::npos || numberDot == 0 || !AllDigits(rest.substr(numberDot + 1))) continue;
    const size_t pidDot = rest.rfind('.', numberDot - 1);
    if (pidDot == std::string_view::npos) continue;
    const std::string_view pidText = rest.substr(pidDot + 1, numberDot - pidDot - 1);
    // Nine digits at most keep the number within pid_t.
    if (!AllDigits(pidText) || pidText.size() > 9 || !ours(rest.substr(0, pidDot))) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(std::string(pidText).c_str()));
    // This process's own number counts as stale, so no named temporary that ours accepts may be in
    // use here during the call. A kill refused for lack of permission still proves the process
    // alive.
    bool stale = pid == getpid() || pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH);
    struct stat st;
    // The number may have passed to an unrelated process, so a file unmodified for over an hour
    // goes too.
    if (!stale && fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) stale = now - st.st_mtime > 3600;
    if (stale) unlinkat(dir, entry->d_name, 0);
  }
  closedir(entries);
}

// A missing target is fine, and then only the folder's attributes matter. A symbolic link is
// accepted, as the rename replaces the link and not what it points to.
bool CheckReplaceable(int dir, const std::string& name, std::string* error) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed(error, errno);
  } else {
    if (S_ISDIR(st.st_mode)) return Failed(error, EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Failed(error, "not a regular file");
    struct stat folder;
    if (fstat(dir, &folder) != 0) return Failed(error, errno);
    // In a sticky folder only the owner of the entry, the owner of the folder or a privileged
    // process may rename over it.
    if ((folder.st_mode & S_ISVTX) != 0 && st.st_uid != geteuid() && folder.st_uid != geteuid() &&
        !MayRemoveOthersFiles()) {
      return Failed(error, EPERM);
    }
    if (Unchangeable(dir, name.c_str())) return Failed(error, EPERM);
  }
  if (Unchangeable(dir, "")) return Failed(error, EPERM);
  return true;
}

bool CanReplaceFile(const std::string& path, std::string* error) {
  Split split;
  const int dir = OpenDirectoryFor(path, split, error);
  if (dir < 0) return false;
  if (!CheckReplaceable(dir, split.name, error)) {
    close(dir);
    return false;
  }
  std::string temporary;
  int fd = CreateTemporaryFile(dir, split.name, kSuffix, true, 0666, temporary);
  if (fd < 0) fd = CreateTemporaryFile(dir, split.name, kSuffix, false, 0666, temporary);
  // Saved before the calls below can overwrite it.
  const int code = errno;
  if (fd >= 0) {
    close(fd);
    if (!temporary.empty()) unlinkat(dir, temporary.c_str(), 0);
  }
  close(dir);
  return fd >= 0 || Failed(error, code);
}

bool BeginReplacement(const std::string& path, StaleTemporaries stale, PendingFile& file, std::string* error) {
  Split split;
  file = PendingFile{};
  file.dir = OpenDirectoryFor(path, split, error);
  if (file.dir < 0) return false;
  file.folder = split.directory;
  file.name = split.name;
  if (!CheckReplaceable(file.dir, file.name, error)) {
    Close(file);
    return false;
  }
  if (stale == StaleTemporaries::Clear) {
    ClearStaleTemporaries(file.dir, [&](std::string_view name) { return name == file.name; }, kSuffix);
  }
  file.fd = CreateTemporaryFile(file.dir, file.name, kSuffix, true, 0666, file.temporary);
  // A file that could not be named at the commit is given up now, before anything is written, for
  // one named from the start.
  if (file.fd >= 0 && !NameableLater(file.fd)) {
    close(file.fd);
    file.fd = -1;
  }
  if (file.fd < 0) file.fd = CreateTemporaryFile(file.dir, file.name, kSuffix, false, 0666, file.temporary);
  if (file.fd < 0) {
    const int code = errno;
    Close(file);
    return Failed(error, code);
  }
  return true;
}

// For an unnamed file the path holds only within this process, as /proc/self means whoever looks
// it up, and only while the descriptor is open.
std::string PendingFilePath(const PendingFile& file) {
  if (file.temporary.empty()) return "/proc/self/fd/" + std::to_string(file.fd);
  return file.folder + "/" + file.temporary;
}

bool CommitReplacement(PendingFile& file, bool durable, std::string* error) {
  // Synced before the rename, so that after a crash the name cannot lead to contents that never
  // reached the disk.
  bool ok = !durable || fsync(file.fd) == 0;
  if (ok && file.temporary.empty()) ok = NameTemporaryFile(file.fd, file.dir, file.name, kSuffix, file.temporary);
  int code = errno;
  // Closing can be the first to report a failed write, so its error stops the rename; an earlier
  // error keeps its own code.
  if (close(file.fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  file.fd = -1;
  if (ok && renameat(file.dir, file.temporary.c_str(), file.dir, file.name.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok && !file.temporary.empty()) unlinkat(file.dir, file.temporary.c_str(), 0);
  if (ok && durable) fsync(file.dir);  // makes the rename itself last
  file.temporary.clear();
  Close(file);
  return ok || Failed(error, code);
}

void AbandonReplacement(PendingFile& file) {
  if (file.dir >= 0 && !file.temporary.empty()) unlinkat(file.dir, file.temporary.c_str(), 0);
  file.temporary.clear();
  Close(file);
}

// A write may take only part: 4 of 10 bytes leaves 6 for the next round. Zero bytes written sets
// errno, since callers report from it.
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

// The old file keeps its contents unless the final rename succeeds.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  PendingFile file;
  if (!BeginReplacement(path, StaleTemporaries::Clear, file, error)) return false;
  if (!WriteAll(file.fd, text)) {
    const int code = errno;
    AbandonReplacement(file);
    return Failed(error, code);
  }
  return CommitReplacement(file, true, error);
}

}  // namespace lv
