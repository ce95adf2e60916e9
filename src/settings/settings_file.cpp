#include "settings/settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "platform/files/atomic_file.h"

namespace lv {

namespace {

constexpr const char* kWriteFailedText = "設定が書き込めなかったです(/_;)";
constexpr const char* kWriteFailedCaption = "Orun_kel's - Lumivanta Version2.0";

// A line is read in pieces of at most this many characters.
constexpr int kPieceLength = 127;

// The file is nine short lines: what lies past its first mebibyte counts as
// absent, so that a huge file does not take seconds to read at every start.
constexpr long kReadLimit = 1 << 20;

struct SettingField {
  const char* key;
  int32_t SettingsRecord::*field;
  int32_t low, high, replacement;
};

// The file's order, which is also the order in which keys are tested.
constexpr SettingField kFields[9] = {
    {"Quality", &SettingsRecord::Quality, 0, 5, 2},
    {"LightPower", &SettingsRecord::LightPower, 1, 8, 2},
    {"LightRange", &SettingsRecord::LightRange, 1, 8, 2},
    {"StartTime", &SettingsRecord::StartTime, 5, 100, 30},
    {"FrameRate", &SettingsRecord::FrameRate, 0, 2, 0},
    {"AfterImage", &SettingsRecord::AfterImage, 0, 192, 0},
    {"WaterDraw", &SettingsRecord::WaterDraw, 0, 1, 1},
    {"Reflect", &SettingsRecord::Reflect, 0, 1, 1},
    {"Flash", &SettingsRecord::Flash, 0, 1, 1},
};

char FoldAsciiLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The key begins with the name, ASCII letters compared without case.
bool KeyMatches(std::string_view key, std::string_view name) {
  if (key.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (FoldAsciiLetter(key[i]) != FoldAsciiLetter(name[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The decimal integer at the start of text after white space and an optional
// sign; no digits give 0. Values beyond int32 stop at its bounds (and are then
// out of every range).
int32_t ParseValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ApplyPiece(std::string_view piece, SettingsRecord& settings) {
  const size_t equals = piece.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = piece.substr(0, equals);
  const int32_t value = ParseValue(piece.substr(equals + 1));
  for (const SettingField& f : kFields) {
    if (KeyMatches(key, f.key)) settings.*f.field = value;
  }
}

// Opens the settings file inside directory for reading; -1 when either cannot
// be opened or the file is not a regular file. Links are followed. A FIFO, a
// device or a directory under that name counts as no file: opening does not
// wait for a FIFO's writer, and nothing endless is read.
int OpenSettingsForReading(const std::string& directory) {
  if (directory.empty()) return -1;
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int fd = openat(dir, kSettingsFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  close(dir);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

std::string FileContents(const SettingsRecord& s) {
  std::string text;
  const auto line = [&text](const char* t) {
    text += t;
    text += "\r\n";
  };
  line("//Orun_kel's - Lumivanta Version 2.1.0 Option Datafile");
  line("///////////////////////////////////////////////////");
  for (const SettingField& f : kFields) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s=%d", f.key, static_cast<int>(s.*f.field));
    line(buffer);
  }
  line("");
  line("//FrameRate (0 1/30Sec (1 1/15Sec (2 1/10Sec");
  line("//Default:2,2,2,30,0,0,1,1,0");
  return text;
}

// mkdir -p, giving the directories it makes mode 0700. Existing components are
// left as they are; whether the end is a usable directory is found out when it
// is opened.
void MakeDirectories(const std::string& directory) {
  for (size_t i = 1; i <= directory.size(); ++i) {
    if (i == directory.size() || directory[i] == '/') {
      const std::string prefix = directory.substr(0, i);
      if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Where a write goes: the settings file itself or, when that is a symbolic
// link, the file at the end of its links, so that the links stay in place.
struct WriteTarget {
  int dir = -1;  // the directory that holds the file; owned
  std::string name;
};

// False for a dangling link, a loop of links, or a directory that cannot be
// opened.
bool FindWriteTarget(const std::string& directory, WriteTarget& target) {
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st;
  if (fstatat(dir, kSettingsFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    target.dir = dir;
    target.name = kSettingsFileName;
    return true;
  }
  close(dir);
  char* resolved = realpath((directory + "/" + kSettingsFileName).c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string path(resolved);
  free(resolved);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  target.dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  target.name = path.substr(slash + 1);
  return target.dir >= 0;
}

// Temporary names are ".NAME.PID.N" (see atomic_file.h); the stale ones of
// the target are cleared before each write, and this writer writes one file
// at a time.
void ClearStaleTemporaries(int dir, const std::string& name) {
  lv::ClearStaleTemporaries(dir, [&](std::string_view entry) { return entry == name; }, "");
}

// A file of our own beside the target, not yet in place. Unnamed
// (O_TMPFILE) where the file system allows it, so that a writer killed while
// filling it leaves nothing behind; otherwise a new name of our own, which
// O_EXCL keeps from being anyone else's.
int CreateTemporary(int dir, const std::string& name, bool unnamed, std::string& temporary) {
  return CreateTemporaryFile(dir, name, "", unnamed, 0600, temporary);
}

// Gives a filled unnamed file a temporary name, for the rename that puts it
// in place (a link cannot replace a file).
bool NameTemporary(int fd, int dir, const std::string& name, std::string& temporary) {
  return NameTemporaryFile(fd, dir, name, "", temporary);
}

enum class Outcome { Done, Failed, TryNamed };

// One try of the write with an unnamed or a named temporary file.
Outcome ReplaceOnce(const WriteTarget& target, mode_t mode, const std::string& text, bool unnamed) {
  std::string temporary;
  const int fd = CreateTemporary(target.dir, target.name, unnamed, temporary);
  if (fd < 0) return unnamed ? Outcome::TryNamed : Outcome::Failed;
  bool ok = fchmod(fd, mode) == 0;
  ok = ok && WriteAll(fd, text);
  ok = ok && fsync(fd) == 0;
  bool linkFailed = false;
  if (ok && unnamed) {
    ok = NameTemporary(fd, target.dir, target.name, temporary);
    linkFailed = !ok;
  }
  ok = (close(fd) == 0) && ok;
  ok = ok && renameat(target.dir, temporary.c_str(), target.dir, target.name.c_str()) == 0;
  if (!ok) {
    if (!temporary.empty()) unlinkat(target.dir, temporary.c_str(), 0);
    // Without /proc an unnamed file cannot be given a name.
    return linkFailed ? Outcome::TryNamed : Outcome::Failed;
  }
  // Make the rename itself last; the new file is in place either way.
  fsync(target.dir);
  return Outcome::Done;
}

// The whole write: a new file next to the old one, filled, flushed, closed and
// renamed over it. Any failure leaves the old file as it was.
bool ReplaceSettingsFile(const std::string& directory, const std::string& text) {
  if (directory.empty()) return false;
  MakeDirectories(directory);
  WriteTarget target;
  if (!FindWriteTarget(directory, target)) return false;
  const int dir = target.dir;

  mode_t mode = 0600;
  struct stat old;
  if (fstatat(dir, target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    // A file the user may not write stays untouched. Root passes access()
    // checks regardless, so a file with no write bit at all counts as
    // read-only too.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 || faccessat(dir, target.name.c_str(), W_OK, 0) != 0) {
      close(dir);
      return false;
    }
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    close(dir);
    return false;
  }

  ClearStaleTemporaries(dir, target.name);
  Outcome outcome = ReplaceOnce(target, mode, text, true);
  if (outcome == Outcome::TryNamed) outcome = ReplaceOnce(target, mode, text, false);
  close(dir);
  return outcome == Outcome::Done;
}

}  // namespace

std::string DefaultSettingsDir() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/lumivanta";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/lumivanta";
  return std::string();
}

void ReadSettings(const std::string& directory, SettingsRecord& settings, EngineParams& params) {
  const int fd = OpenSettingsForReading(directory);
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (fd >= 0 && file == nullptr) close(fd);
  if (file != nullptr) {
    // Pieces: the rest of a line up to and including its line feed, at most
    // 127 characters; a longer line goes on as the next piece.
    char piece[kPieceLength];
    int length = 0;
    for (long done = 0; done < kReadLimit; ++done) {
      const int c = getc(file);
      if (c == EOF) break;
      piece[length++] = static_cast<char>(c);
      if (c == '\n' || length == kPieceLength) {
        ApplyPiece(std::string_view(piece, static_cast<size_t>(length)), settings);
        length = 0;
      }
    }
    if (length > 0) ApplyPiece(std::string_view(piece, static_cast<size_t>(length)), settings);
  }
  for (const SettingField& f : kFields) {
    const int32_t value = settings.*f.field;
    if (value < f.low || value > f.high) settings.*f.field = f.replacement;
  }
  if (file != nullptr) fclose(file);
  params = ComputeEngineParams(settings);
}

bool WriteSettings(const std::string& directory, const SettingsRecord& settings, MessageBoxes& messages) {
  if (ReplaceSettingsFile(directory, FileContents(settings))) return true;
  messages.Show(kWriteFailedText, kWriteFailedCaption);
  return false;
}

}  // namespace lv
