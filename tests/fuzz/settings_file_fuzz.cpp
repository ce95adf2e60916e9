// Fuzzes the settings file: any bytes as "Q-LV2.ini" are read, the record is
// written back and read again. Both reads give the same record, the written
// file holds exactly the writer's bytes for it, and nothing is left behind:
// no other file in the directory and no open descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "settings/settings_file.h"

namespace {

struct NoMessages : lv::MessageBoxes {
  void Show(std::string_view, std::string_view) override { __builtin_trap(); }
};

const std::string& Directory() {
  static const std::string dir = [] {
    // tmpfs where there is one: every write ends with an fsync.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/lv-settings-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  return dir;
}

std::string Path() { return Directory() + "/" + lv::kSettingsFileName; }

// Entries of a directory other than "." and "..", and descriptors open now.
int CountEntries(const char* path) {
  DIR* d = opendir(path);
  if (d == nullptr) abort();
  int n = 0;
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
  }
  closedir(d);
  return n;
}

std::string ReadFile() {
  std::string bytes;
  FILE* f = fopen(Path().c_str(), "rb");
  if (f == nullptr) abort();
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// The writer's format, spelled out separately from the writer.
std::string Expected(const lv::SettingsRecord& s) {
  char text[1024];
  snprintf(text, sizeof text,
           "//Orun_kel's - Lumivanta Version 2.1.0 Option Datafile\r\n"
           "///////////////////////////////////////////////////\r\n"
           "Quality=%d\r\nLightPower=%d\r\nLightRange=%d\r\nStartTime=%d\r\nFrameRate=%d\r\n"
           "AfterImage=%d\r\nWaterDraw=%d\r\nReflect=%d\r\nFlash=%d\r\n\r\n"
           "//FrameRate (0 1/30Sec (1 1/15Sec (2 1/10Sec\r\n"
           "//Default:2,2,2,30,0,0,1,1,0\r\n",
           s.Quality, s.LightPower, s.LightRange, s.StartTime, s.FrameRate, s.AfterImage, s.WaterDraw, s.Reflect,
           s.Flash);
  return text;
}

bool Same(const lv::SettingsRecord& a, const lv::SettingsRecord& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Directory();
  {
    const int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
    close(fd);
  }
  const int descriptors = CountEntries("/proc/self/fd");

  lv::SettingsRecord first;
  lv::EngineParams params;
  lv::ReadSettings(dir, first, params);
  NoMessages messages;
  if (!lv::WriteSettings(dir, first, messages)) __builtin_trap();
  if (ReadFile() != Expected(first)) __builtin_trap();
  lv::SettingsRecord second;
  lv::ReadSettings(dir, second, params);
  if (!Same(first, second)) __builtin_trap();

  if (CountEntries(dir.c_str()) != 1) __builtin_trap();  // only Q-LV2.ini
  if (CountEntries("/proc/self/fd") != descriptors) __builtin_trap();
  return 0;
}
