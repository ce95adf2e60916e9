/*
 * Tests how the settings file is located, read and written, using real files, links and devices.
 * The fixture makes a new root folder with the settings folder cfg inside it, which leaves room
 * beside cfg for link targets and blocked paths. Reading tests put text at File() and compare the
 * record and the engine parameters; writing tests compare bytes, modes, folder listings and the
 * messages that RecordedMessages kept. Tables whose cases need a clean folder call TearDown and
 * SetUp themselves before each case, so whatever uses root, dir or File() has to run after that
 * pair.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lv {
namespace {

namespace fs = std::filesystem;

// The exact bytes WriteSettings gives for a default SettingsRecord, line ends included. A changed
// start value alters its own line and fails the tests that compare with this text.
const char kDefaultFile[] =
    "//Orun_kel's - Lumivanta Version 2.1.0 Option Datafile\r\n"
    "///////////////////////////////////////////////////\r\n"
    "Quality=2\r\n"
    "LightPower=2\r\n"
    "LightRange=2\r\n"
    "StartTime=30\r\n"
    "FrameRate=0\r\n"
    "AfterImage=0\r\n"
    "WaterDraw=1\r\n"
    "Reflect=1\r\n"
    "Flash=0\r\n"
    "\r\n"
    "//FrameRate (0 1/30Sec (1 1/15Sec (2 1/10Sec\r\n"
    "//Default:2,2,2,30,0,0,1,1,0\r\n";

// Keeps each message instead of showing it, so a test can count them. Text and caption are copied,
// because a string_view may point to storage that ends with the call.
struct RecordedMessages : MessageBoxes {
  std::vector<std::pair<std::string, std::string>> shown;
  void Show(std::string_view text, std::string_view caption) override {
    shown.emplace_back(std::string(text), std::string(caption));
  }
};

// Compares field by field: a setting added to the record has to be added here too, or a difference
// in it goes unseen by every test that uses this.
bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
  return a.Quality == b.Quality && a.LightPower == b.LightPower && a.LightRange == b.LightRange &&
         a.StartTime == b.StartTime && a.FrameRate == b.FrameRate && a.AfterImage == b.AfterImage &&
         a.WaterDraw == b.WaterDraw && a.Reflect == b.Reflect && a.Flash == b.Flash;
}

// A file that cannot be opened gives an empty string, the same as an empty file; tests that must
// tell them apart also check the folder's entries.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Follows links and cuts off the file type: 0100600 becomes 0600.
mode_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// root is new for each SetUp, and dir is the settings folder inside it that the tests hand to
// ReadSettings and WriteSettings.
struct SettingsFileFixture : testing::Test {
  fs::path root;
  std::string dir;

  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // mkdtemp writes the chosen name over the six X, so pattern has to be a writable string and
    // root is taken from it afterwards. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/lv-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    dir = (root / "cfg").string();
    fs::create_directory(dir);
  }

  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // Errors are ignored, so a folder that is already gone does not fail the test that is ending.
    fs::remove_all(root, ignored);
  }

  // Worked out at each call, since root and dir change when a table calls SetUp again. A stored
  // copy would point into the removed folder.
  fs::path File() const { return fs::path(dir) / kSettingsFileName; }

  // Names directly inside the folder, not deeper, and with those that begin with a dot. This is
  // how temporary files left behind are noticed.
  std::set<std::string> Entries(const fs::path& where) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) names.insert(entry.path().filename().string());
    return names;
  }

  // Replaces the file with the text and reads it on top of start. The record is passed by value,
  // so the caller's own stays as it was.
  SettingsRecord ReadText(const std::string& text, SettingsRecord start = {}) {
    WriteBytes(File(), text);
    EngineParams params;
    ReadSettings(dir, start, params);
    return start;
  }
};

TEST(DefaultSettingsDir, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  };
  // An absolute XDG_CONFIG_HOME wins; an empty or relative one counts as unset, and then
  // HOME/.config is used. With neither the result is empty, which ReadSettings takes as no file
  // and WriteSettings as a failure.
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/lumivanta"},
      {nullptr, "/home/u", "/home/u/.config/lumivanta"},
      {"", "/home/u", "/home/u/.config/lumivanta"},
      {"relative/config", "/home/u", "/home/u/.config/lumivanta"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"/x", nullptr, "/x/lumivanta"},
  };
  // Both variables are set or unset in every case, so nothing carries over from the case before or
  // from the user's environment.
  for (const Case& c : cases) {
    if (c.xdg != nullptr) {
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    if (c.home != nullptr) {
      setenv("HOME", c.home, 1);
    } else {
      unsetenv("HOME");
    }
    EXPECT_EQ(DefaultSettingsDir(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST_F(SettingsFileFixture, MissingOrEmptyFileGivesTheStartValues) {
  // Three ways of having no file: an empty settings folder, a folder that does not exist, and no
  // folder name at all.
  for (const std::string& where : {dir, (root / "nowhere").string(), std::string()}) {
    SettingsRecord settings;
    EngineParams params;
    // Set to a value the reader would not give, so the 0.9 below shows that the parameters are
    // computed even when no file is found.
    params.QualityScale = 0;
    ReadSettings(where, settings, params);
    EXPECT_TRUE(SameRecord(settings, SettingsRecord{})) << where;
    EXPECT_EQ(params.QualityScale, 0.9f);
    EXPECT_EQ(params.LaunchIntervalMin, 27);
    EXPECT_EQ(params.LaunchIntervalMax, 45);
  }
  EXPECT_TRUE(SameRecord(ReadText(""), SettingsRecord{}));
}

TEST_F(SettingsFileFixture, LinesAndValues) {
  struct Case {
    std::string text;
    // Which field of the record the row looks at, so one table serves all nine settings.
    int32_t SettingsRecord::*field;
    int32_t value;
  };
  // "LightPower=3" has 12 characters and 12 + 115 = 127, so the first piece ends exactly there and
  // "Quality=5" opens the second, where it counts as a key.
  const std::string pad115(115, ' ');
  // The start values are Quality 2, StartTime 30 and Flash 0, so an expected 2 for Quality means
  // the line was ignored or its value replaced: 12abc reads as 12, which is out of range. A value
  // without digits is 0 and does not go on into the next line. Numbers too large for the type
  // count as out of range instead of wrapping. Flash is replaced by 1, not by its start value.
  const Case cases[] = {
      // Keys: the name at the start, letters without case, anything after it ignored.
      {"quality=5\r\n", &SettingsRecord::Quality, 5},
      {"QUALITY=5\r\n", &SettingsRecord::Quality, 5},
      {"Quality =5\r\n", &SettingsRecord::Quality, 5},
      {"Qualityxyz=5\r\n", &SettingsRecord::Quality, 5},
      {"lIGHTpOWER=7\r\n", &SettingsRecord::LightPower, 7},
      {" Quality=5\r\n", &SettingsRecord::Quality, 2},
      {"Qualit=5\r\n", &SettingsRecord::Quality, 2},
      {"=5\r\n", &SettingsRecord::Quality, 2},
      {"Quality 5\r\n", &SettingsRecord::Quality, 2},
      {"Quality=3\r\nQuality=1\r\n", &SettingsRecord::Quality, 1},
      // Values: blanks, a sign, digits up to the first other character.
      {"Quality=12abc\r\n", &SettingsRecord::Quality, 2},
      {"Quality=3x\r\n", &SettingsRecord::Quality, 3},
      {"Quality=\r\n", &SettingsRecord::Quality, 0},
      {"Quality=\n4\n", &SettingsRecord::Quality, 0},
      {"Quality= \t\v\f+4\r\n", &SettingsRecord::Quality, 4},
      {"Quality=-0\r\n", &SettingsRecord::Quality, 0},
      {"Quality=4", &SettingsRecord::Quality, 4},
      {"StartTime=7=8\r\n", &SettingsRecord::StartTime, 7},
      {"StartTime=31\n", &SettingsRecord::StartTime, 31},
      {"StartTime=99999999999\n", &SettingsRecord::StartTime, 30},
      {"StartTime=-99999999999\n", &SettingsRecord::StartTime, 30},
      // Ranges and their replacements.
      {"LightPower=0\r\n", &SettingsRecord::LightPower, 2},
      {"LightPower=9\r\n", &SettingsRecord::LightPower, 2},
      {"LightPower=8\r\n", &SettingsRecord::LightPower, 8},
      {"LightRange=1\r\n", &SettingsRecord::LightRange, 1},
      {"StartTime=4\r\n", &SettingsRecord::StartTime, 30},
      {"StartTime=100\r\n", &SettingsRecord::StartTime, 100},
      {"FrameRate=3\r\n", &SettingsRecord::FrameRate, 0},
      {"FrameRate=2\r\n", &SettingsRecord::FrameRate, 2},
      {"AfterImage=193\r\n", &SettingsRecord::AfterImage, 0},
      {"AfterImage=-1\r\n", &SettingsRecord::AfterImage, 0},
      {"AfterImage=192\r\n", &SettingsRecord::AfterImage, 192},
      {"WaterDraw=0\r\n", &SettingsRecord::WaterDraw, 0},
      {"WaterDraw=2\r\n", &SettingsRecord::WaterDraw, 1},
      {"Reflect=-5\r\n", &SettingsRecord::Reflect, 1},
      {"Flash=-1\r\n", &SettingsRecord::Flash, 1},
      {"Flash=2\r\n", &SettingsRecord::Flash, 1},
      {"Reflect=0\r\n", &SettingsRecord::Flash, 0},
      // Lines of more than 127 characters go on as a new piece.
      {"LightPower=3" + pad115 + "Quality=5\r\n", &SettingsRecord::Quality, 5},
      {"LightPower=3" + pad115 + "Quality=5\r\n", &SettingsRecord::LightPower, 3},
      {"Quality" + std::string(125, ' ') + "=5\r\n", &SettingsRecord::Quality, 2},
      {std::string(300, '/') + "\r\nQuality=4\r\n", &SettingsRecord::Quality, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadText(c.text).*c.field, c.value) << '"' << c.text << '"';
  }
}

TEST_F(SettingsFileFixture, LfAndCrLfReadAlike) {
  std::string lf = kDefaultFile;
  // Takes out every carriage return, searching from the front again until none is left.
  for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  // These lines follow the default ones, and the last line of a key decides.
  const std::string changed = "Quality=5\nLightPower=8\nStartTime=100\nAfterImage=192\nFlash=1\n";
  EXPECT_TRUE(SameRecord(ReadText(lf + changed), ReadText(kDefaultFile + std::string("Quality=5\r\nLightPower=8\r\n"
                                                                                      "StartTime=100\r\nAfterImage=192\r\n"
                                                                                      "Flash=1\r\n"))));
  // Two records would also be equal if both texts were ignored. 100 instead of the start value 30
  // shows that the lines were read.
  EXPECT_EQ(ReadText(lf + changed).StartTime, 100);
}

TEST_F(SettingsFileFixture, MissingKeysKeepTheRecordsValues) {
  SettingsRecord start;
  // 4 and 99 differ from the start values 2 and 0, so a reader that reset the record first would
  // be noticed.
  start.Quality = 4;
  start.AfterImage = 99;
  const SettingsRecord read = ReadText("Flash=1\r\n", start);
  EXPECT_EQ(read.Quality, 4);
  EXPECT_EQ(read.AfterImage, 99);
  EXPECT_EQ(read.Flash, 1);
}

// The first mebibyte is read; what lies past it counts as absent.
TEST_F(SettingsFileFixture, ReadsTheFirstMebibyteAlone) {
  // 1048576 bytes. "Quality=5" has 9, so kLimit - 9 newlines before it end the text exactly at the
  // limit.
  constexpr size_t kLimit = size_t(1) << 20;
  const auto lines = [](size_t n) { return std::string(n, '\n'); };
  const struct {
    const char* what;
    std::string text;
    // In the cut case the tenth character, the 4 of 54, falls past the limit and 5 is left. Had
    // the whole line been read, 54 would be out of range and give 2.
    int32_t quality;
  } cases[] = {
      {"ending at the limit", lines(kLimit - 9) + "Quality=5", 5},
      {"ending just under it", lines(kLimit - 10) + "Quality=5", 5},
      {"a line past it", lines(kLimit) + "Quality=5\n", 2},
      {"a line cut by it", lines(kLimit - 9) + "Quality=54\n", 5},
      {"a line before it and one past it", "Quality=4\n" + lines(kLimit) + "Quality=1\n", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadText(c.text).Quality, c.quality) << c.what;
}

TEST_F(SettingsFileFixture, AHugeFileReadsAsItsFirstLinesSay) {
  const struct {
    // last begins with a newline, so its keys stand at the start of a line and would change the
    // result if the reader ever got there.
    std::string first, last;  // a gibibyte of zero bytes between them
    int32_t quality, flash;
  } cases[] = {
      {"", "\nQuality=1\r\nFlash=0\r\n", SettingsRecord{}.Quality, SettingsRecord{}.Flash},
      {"Quality=4\r\nFlash=1\r\n", "\nQuality=1\r\nFlash=0\r\n", 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const int fd = open(File().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate stretches the file to this size as a hole, and pwrite then puts the last lines
    // right behind it.
    constexpr off_t kGibibyte = off_t(1) << 30;
    // Sparse: no space taken for the zeros.
    const bool made = write(fd, c.first.data(), c.first.size()) == static_cast<ssize_t>(c.first.size()) &&
                      ftruncate(fd, kGibibyte) == 0 &&
                      pwrite(fd, c.last.data(), c.last.size(), kGibibyte) == static_cast<ssize_t>(c.last.size());
    close(fd);
    // A file system without room for such a size, or a limit on file sizes, skips the test rather
    // than failing it.
    if (!made) GTEST_SKIP() << "cannot make a sparse file of a gibibyte here";
    SettingsRecord settings;
    EngineParams params;
    ReadSettings(dir, settings, params);
    EXPECT_EQ(settings.Quality, c.quality);
    EXPECT_EQ(settings.Flash, c.flash);
  }
}

TEST_F(SettingsFileFixture, EngineParamsFollowTheRecord) {
  struct Case {
    std::string text;
    float qualityScale;
    int32_t minimum, maximum;
  };
  // Quality picks the scale. The interval bounds match StartTime x 0.9 and x 1.5 with the fraction
  // cut off: 5 gives 4.5 and 7.5, so 4 and 7; 31 gives 27.9 and 46.5, so 27 and 46.
  const Case cases[] = {
      {"StartTime=5\n", 0.9f, 4, 7},    {"StartTime=100\n", 0.9f, 90, 150}, {"StartTime=31\n", 0.9f, 27, 46},
      {"Quality=0\n", 0.7f, 27, 45},    {"Quality=1\n", 0.8f, 27, 45},      {"Quality=3\n", 1.0f, 27, 45},
      {"Quality=4\n", 1.3f, 27, 45},    {"Quality=5\n", 2.0f, 27, 45},
  };
  for (const Case& c : cases) {
    WriteBytes(File(), c.text);
    SettingsRecord settings;
    EngineParams params;
    ReadSettings(dir, settings, params);
    EXPECT_EQ(params.QualityScale, c.qualityScale) << c.text;
    EXPECT_EQ(params.LaunchIntervalMin, c.minimum) << c.text;
    EXPECT_EQ(params.LaunchIntervalMax, c.maximum) << c.text;
  }
  // Values within their ranges that differ from the start values, so a parameter not carried over
  // from the record shows up.
  WriteBytes(File(), "LightPower=7\nLightRange=3\nFlash=1\nAfterImage=150\nWaterDraw=0\nReflect=0\nFrameRate=2\n");
  SettingsRecord settings;
  EngineParams params;
  ReadSettings(dir, settings, params);
  EXPECT_EQ(params.LightPower, 7);
  EXPECT_EQ(params.LightRange, 3);
  EXPECT_EQ(params.Flash, 1);
  EXPECT_EQ(params.AfterImage, 150);
  EXPECT_EQ(params.WaterDraw, 0);
  EXPECT_EQ(params.Reflect, 0);
  EXPECT_EQ(params.FrameRate, 2);
}

TEST_F(SettingsFileFixture, WritesTheExactBytes) {
  RecordedMessages messages;
  EXPECT_TRUE(WriteSettings(dir, SettingsRecord{}, messages));
  EXPECT_EQ(ReadBytes(File()), kDefaultFile);
  EXPECT_TRUE(messages.shown.empty());
  // The settings file alone: the temporary file of the write must be gone, not just out of sight
  // behind a leading dot.
  EXPECT_EQ(Entries(dir), (std::set<std::string>{kSettingsFileName}));
}

TEST_F(SettingsFileFixture, RoundTrip) {
  SettingsRecord written;
  // All nine values lie within their ranges and differ from the start values. A key that is not
  // written, or not read, comes back as the start value and fails the comparison.
  written.Quality = 5;
  written.LightPower = 8;
  written.LightRange = 1;
  written.StartTime = 100;
  written.FrameRate = 2;
  written.AfterImage = 191;
  written.WaterDraw = 0;
  written.Reflect = 0;
  written.Flash = 1;
  RecordedMessages messages;
  ASSERT_TRUE(WriteSettings(dir, written, messages));
  const std::string bytes = ReadBytes(File());
  EXPECT_NE(bytes.find("\r\nAfterImage=191\r\n"), std::string::npos);
  SettingsRecord read;
  EngineParams params;
  ReadSettings(dir, read, params);
  EXPECT_TRUE(SameRecord(read, written));
  // Written again over the old file: replaced, not appended to.
  ASSERT_TRUE(WriteSettings(dir, SettingsRecord{}, messages));
  EXPECT_EQ(ReadBytes(File()), kDefaultFile);
}

TEST_F(SettingsFileFixture, CreatesMissingDirectoriesPrivately) {
  const fs::path nested = root / "a" / "b" / "lumivanta";
  RecordedMessages messages;
  ASSERT_TRUE(WriteSettings(nested.string(), SettingsRecord{}, messages));
  EXPECT_EQ(ReadBytes(nested / kSettingsFileName), kDefaultFile);
  // Folders made with the usual mode 0777 under a umask of 022 would come out as 0755, so the
  // write has to ask for 0700 at each level, not just the last.
  EXPECT_EQ(ModeOf(root / "a"), 0700u);
  EXPECT_EQ(ModeOf(root / "a" / "b"), 0700u);
  EXPECT_EQ(ModeOf(nested), 0700u);
  EXPECT_EQ(ModeOf(nested / kSettingsFileName), 0600u);
}

TEST_F(SettingsFileFixture, KeepsTheModeOfAnExistingFile) {
  WriteBytes(File(), "old");
  // Set with chmod, as the mode a new file gets depends on the umask. 0644 also differs from the
  // 0600 of a newly made settings file, so a replacement that does not take over the old mode
  // fails.
  chmod(File().c_str(), 0644);
  RecordedMessages messages;
  ASSERT_TRUE(WriteSettings(dir, SettingsRecord{}, messages));
  EXPECT_EQ(ModeOf(File()), 0644u);
  EXPECT_EQ(ReadBytes(File()), kDefaultFile);
}

TEST_F(SettingsFileFixture, FailedWritesLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::function<std::string(SettingsFileFixture&)> prepare;  // gives the directory to write to
    // during and after enclose the write itself and do nothing unless a case gives them.
    std::function<void()> during = [] {};
    std::function<void()> after = [] {};
  };
  const auto withOldFile = [](SettingsFileFixture& f) {
    WriteBytes(f.File(), "Quality=4\r\n");
    return f.dir;
  };
  const Case cases[] = {
      {"read-only file",
       [&](SettingsFileFixture& f) {
         withOldFile(f);
         // Replacing a file by rename needs write permission on its folder, not on the file, so
         // the file's own mode has to be respected by the writer.
         chmod(f.File().c_str(), 0444);
         return f.dir;
       }},
      {"directory path through a regular file",
       [](SettingsFileFixture& f) {
         WriteBytes(f.root / "plain", "x");
         return (f.root / "plain" / "lumivanta").string();
       }},
      {"directory name taken by a file",
       [](SettingsFileFixture& f) {
         WriteBytes(f.root / "taken", "x");
         return (f.root / "taken").string();
       }},
      {"settings file name taken by a directory",
       [](SettingsFileFixture& f) {
         fs::create_directory(f.File());
         return f.dir;
       }},
      {"no directory at all", [](SettingsFileFixture&) { return std::string(); }},
      {"file size limit hit while writing", withOldFile,
       [] {
         // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
         // lets the write fail with an error that WriteSettings can handle.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit;
         getrlimit(RLIMIT_FSIZE, &limit);
         // Fewer bytes than the settings text has, so the write breaks off after it has begun. The
         // hard limit stays, which lets the after step raise the soft one again.
         limit.rlim_cur = 64;
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         struct rlimit limit;
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = limit.rlim_max;
         setrlimit(RLIMIT_FSIZE, &limit);
         signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string target = c.prepare(*this);
    // Taken after the case is prepared and before the write, so any difference later comes from
    // WriteSettings.
    const std::set<std::string> before = Entries(root);
    const std::set<std::string> beforeDir = Entries(dir);
    const bool hadFile = fs::is_regular_file(File());
    const std::string oldBytes = hadFile ? ReadBytes(File()) : std::string();
    RecordedMessages messages;
    c.during();
    const bool written = WriteSettings(target, SettingsRecord{}, messages);
    // Called before the first check, because the limit holds for the whole process and would also
    // cut short files of the test program.
    c.after();
    EXPECT_FALSE(written);
    // One message for one failed write, however many steps failed on the way.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, "設定が書き込めなかったです(/_;)");
    EXPECT_EQ(messages.shown[0].second, "Orun_kel's - Lumivanta Version2.0");
    EXPECT_EQ(Entries(root), before);
    EXPECT_EQ(Entries(dir), beforeDir);  // no temporary file left behind
    if (hadFile) {
      EXPECT_EQ(ReadBytes(File()), oldBytes);
    }
  }
}

// Runs ReadSettings in a child that an alarm ends after a few seconds, so
// that a read that hangs fails the test instead of stopping it.
SettingsRecord ReadInChild(const std::string& dir, bool& finished) {
  // The record travels back through a pipe as raw bytes. That works because the child is a copy of
  // this process with the same layout.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    alarm(3);
    SettingsRecord record;
    EngineParams params;
    ReadSettings(dir, record, params);
    // _exit leaves without the exit handlers and buffered output that the child inherited from the
    // test program.
    _exit(write(fds[1], &record, sizeof record) == sizeof record ? 0 : 1);
  }
  // The parent's copy of the writing end has to be closed before the read: if the alarm kills the
  // child, the read then returns 0 instead of waiting for ever.
  close(fds[1]);
  SettingsRecord record;
  const bool got = read(fds[0], &record, sizeof record) == sizeof record;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Needs both a whole record and a normal exit with 0. A child ended by the alarm fails on both
  // counts.
  finished = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return record;
}

TEST_F(SettingsFileFixture, OnlyARegularFileIsRead) {
  struct Case {
    const char* what;
    std::function<void(SettingsFileFixture&)> make;  // puts something at File()
    int32_t quality;                                 // what Quality reads as
  };
  // Opening a FIFO for reading waits for a writer, and the two devices never come to an end, so a
  // reader that took them for files would hang. All these give the start value 2, while a link to
  // a regular file is followed.
  const Case cases[] = {
      {"a FIFO", [](SettingsFileFixture& f) { mkfifo(f.File().c_str(), 0600); }, 2},
      {"a link to /dev/zero", [](SettingsFileFixture& f) { fs::create_symlink("/dev/zero", f.File()); }, 2},
      {"a link to /dev/urandom", [](SettingsFileFixture& f) { fs::create_symlink("/dev/urandom", f.File()); }, 2},
      {"a directory", [](SettingsFileFixture& f) { fs::create_directory(f.File()); }, 2},
      {"a link to a FIFO",
       [](SettingsFileFixture& f) {
         mkfifo((f.root / "fifo").c_str(), 0600);
         fs::create_symlink(f.root / "fifo", f.File());
       },
       2},
      {"a link to a regular file",
       [](SettingsFileFixture& f) {
         WriteBytes(f.root / "dotfile.ini", "Quality=5\n");
         fs::create_symlink(f.root / "dotfile.ini", f.File());
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.make(*this);
    bool finished = false;
    const SettingsRecord read = ReadInChild(dir, finished);
    ASSERT_TRUE(finished) << "the read did not end";
    SettingsRecord expected;
    // The other eight settings have to keep their start values, so bytes from a device cannot slip
    // into one of them unnoticed.
    expected.Quality = c.quality;
    EXPECT_TRUE(SameRecord(read, expected));
  }
}

TEST_F(SettingsFileFixture, WritesThroughLinksToTheirTarget) {
  struct Case {
    const char* what;
    std::function<void(SettingsFileFixture&)> make;  // links File() to its target
    const char* target;                              // under root; nullptr: the write fails
  };
  // A rename onto File() would put a regular file in the link's place, so the writer has to find
  // the end of the chain and replace the file there. A chain that does not end at a regular file
  // fails the write.
  const Case cases[] = {
      {"absolute link",
       [](SettingsFileFixture& f) {
         fs::create_directory(f.root / "dots");
         WriteBytes(f.root / "dots" / "lumivanta.ini", "Quality=4\r\n");
         fs::create_symlink(f.root / "dots" / "lumivanta.ini", f.File());
       },
       "dots/lumivanta.ini"},
      {"relative link",
       [](SettingsFileFixture& f) {
         WriteBytes(f.root / "plain.ini", "Quality=4\r\n");
         fs::create_symlink("../plain.ini", f.File());
       },
       "plain.ini"},
      {"chain of two links",
       [](SettingsFileFixture& f) {
         fs::create_directory(f.root / "dots");
         WriteBytes(f.root / "dots" / "real.ini", "Quality=4\r\n");
         fs::create_symlink(f.root / "dots" / "real.ini", f.root / "middle");
         fs::create_symlink(f.root / "middle", f.File());
       },
       "dots/real.ini"},
      {"dangling link", [](SettingsFileFixture& f) { fs::create_symlink(f.root / "nowhere.ini", f.File()); },
       nullptr},
      {"loop of links",
       [](SettingsFileFixture& f) {
         fs::create_symlink(f.root / "other", f.File());
         fs::create_symlink(f.File(), f.root / "other");
       },
       nullptr},
      {"link to a directory",
       [](SettingsFileFixture& f) {
         fs::create_directory(f.root / "adir");
         fs::create_symlink(f.root / "adir", f.File());
       },
       nullptr},
      {"link to a device", [](SettingsFileFixture& f) { fs::create_symlink("/dev/null", f.File()); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.make(*this);
    const std::string linkBefore = fs::read_symlink(File()).string();
    std::set<std::string> rootBefore = Entries(root);
    RecordedMessages messages;
    const bool written = WriteSettings(dir, SettingsRecord{}, messages);
    // Checked with ASSERT, since read_symlink on the next line throws if the name is no longer a
    // link.
    ASSERT_TRUE(fs::is_symlink(File())) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(File()).string(), linkBefore);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{kSettingsFileName}));
    // For the dangling link this also shows that its missing target was not created.
    EXPECT_EQ(Entries(root), rootBefore);
    if (c.target != nullptr) {
      EXPECT_TRUE(written);
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(ReadBytes(root / c.target), kDefaultFile);
      // No temporary file beside the target.
      const fs::path target = root / c.target;
      // The listing of root does not reach into dots, so the target's own folder is searched. For
      // real.ini a name that begins with ".real.ini." would be a leftover.
      for (const std::string& name : Entries(target.parent_path()))
        EXPECT_NE(name.rfind("." + target.filename().string() + ".", 0), 0u) << name;
    } else {
      EXPECT_FALSE(written);
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].first, "設定が書き込めなかったです(/_;)");
    }
  }
}

TEST_F(SettingsFileFixture, ClearsTemporaryFilesOfDeadWriters) {
  // A process id that is free now: a child that has ended and been reaped.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // The process that started this one: an id that is in use and not our own.
  const pid_t alive = getppid();
  // The form looked for is a dot, the file's name, a process id and a number, with dots between
  // them.
  const auto temporary = [](pid_t pid, int n) {
    return std::string(".") + kSettingsFileName + "." + std::to_string(pid) + "." + std::to_string(n);
  };
  // What has to stay: a fresh file of a live process, two names without a proper process id, and
  // one that has nothing to do with the settings.
  const std::string kept[] = {temporary(alive, 0), std::string(".") + kSettingsFileName + ".notes",
                              std::string(".") + kSettingsFileName + ".12x.0", "unrelated"};
  // What has to go: both files of the ended process, one under this process's own id, and the live
  // process's file that is made old below.
  const std::string cleared[] = {temporary(dead, 0), temporary(dead, 7), temporary(getpid(), 1), temporary(alive, 1)};
  for (const std::string& name : kept) WriteBytes(fs::path(dir) / name, "x");
  for (const std::string& name : cleared) WriteBytes(fs::path(dir) / name, "x");
  // The last one belongs to a live process but is too old to be a write in
  // progress: its id has been reused.
  const struct utimbuf old{time(nullptr) - 7200, time(nullptr) - 7200};
  // Two hours back. It has to follow the writing above, which sets the time anew; the other file
  // of the same live process keeps its fresh time and stays.
  utime((fs::path(dir) / temporary(alive, 1)).c_str(), &old);

  RecordedMessages messages;
  ASSERT_TRUE(WriteSettings(dir, SettingsRecord{}, messages));
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert(kSettingsFileName);
  EXPECT_EQ(Entries(dir), expected);
  EXPECT_EQ(ReadBytes(File()), kDefaultFile);
}

}  // namespace
}  // namespace lv
