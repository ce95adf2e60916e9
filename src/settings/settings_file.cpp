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

namespace lv {

namespace {

constexpr const char* kWriteFailedText = "設定が書き込めなかったです(/_;)";
constexpr const char* kWriteFailedCaption = "Orun_kel's - Lumivanta Version2.0";

// A line is read in pieces of at most this many characters.
constexpr int kPieceLength = 127;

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

// Opens name inside directory, read-only; -1 when either cannot be opened.
int OpenInDirectory(const std::string& directory, int flags) {
  if (directory.empty()) return -1;
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int fd = openat(dir, kSettingsFileName, flags | O_CLOEXEC);
  close(dir);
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

// The whole write: a new file next to the old one, filled, flushed, closed and
// renamed over it. Any failure leaves the old file as it was.
bool ReplaceSettingsFile(const std::string& directory, const std::string& text) {
  if (directory.empty()) return false;
  MakeDirectories(directory);
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;

  mode_t mode = 0600;
  struct stat old;
  if (fstatat(dir, kSettingsFileName, &old, 0) == 0) {
    // A file the user may not write stays untouched. Root passes access()
    // checks regardless, so a file with no write bit at all counts as
    // read-only too.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 || faccessat(dir, kSettingsFileName, W_OK, 0) != 0) {
      close(dir);
      return false;
    }
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    close(dir);
    return false;
  }

  // A name of our own beside the file; O_EXCL keeps it from being anyone else's.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = std::string(".") + kSettingsFileName + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    close(dir);
    return false;
  }

  bool ok = fchmod(fd, mode) == 0;
  ok = ok && WriteAll(fd, text);
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && renameat(dir, temporary.c_str(), dir, kSettingsFileName) == 0;
  if (!ok) {
    unlinkat(dir, temporary.c_str(), 0);
  } else {
    // Make the rename itself last; the new file is in place either way.
    fsync(dir);
  }
  close(dir);
  return ok;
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
  const int fd = OpenInDirectory(directory, O_RDONLY);
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (fd >= 0 && file == nullptr) close(fd);
  if (file != nullptr) {
    // Pieces: the rest of a line up to and including its line feed, at most
    // 127 characters; a longer line goes on as the next piece.
    char piece[kPieceLength];
    int length = 0;
    for (;;) {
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
