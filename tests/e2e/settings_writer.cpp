// A test-only writer of the settings file, to be killed at random moments:
// "settings_writer DIR loop" writes two different records by turns until it
// is killed; "settings_writer DIR once N" writes record N (0 or 1) once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/settings_file.h"

namespace {

struct StderrMessages : lv::MessageBoxes {
  void Show(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

lv::SettingsRecord Record(int n) {
  lv::SettingsRecord s;
  if (n == 1) {
    s.Quality = 5;
    s.AfterImage = 192;
    s.Flash = 1;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: settings_writer DIR loop | settings_writer DIR once N\n");
    return 2;
  }
  const std::string dir = argv[1];
  StderrMessages messages;
  if (std::strcmp(argv[2], "once") == 0) {
    return lv::WriteSettings(dir, Record(argc > 3 ? std::atoi(argv[3]) : 0), messages) ? 0 : 1;
  }
  for (unsigned i = 0;; ++i) {
    if (!lv::WriteSettings(dir, Record(static_cast<int>(i & 1)), messages)) return 1;
  }
}
