/*
 * Runs RunHeadless end to end and judges it from outside, by its return status and by what is on
 * disk afterwards. A test fills a HeadlessOptions, starts the run and, where files matter, reads
 * the state, trace or pictures back. Scratch gives the test its folder and has to outlive the
 * checks, because the options hold paths inside it. One run is compared with stored expectations
 * through ExpectSameLines; the others look at picture headers, refused outputs, what a failed or
 * stopped run leaves alone, and leftovers of killed runs.
 */
#include "render/headless_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/test_files.h"

namespace lv {
namespace {

namespace fs = std::filesystem;
using testing::BindSocket;
using testing::ReadFile;
using testing::SetImmutable;

const std::string kData = LUMIVANTA_TEST_DATA;

// Lines of a dump or trace; draws without vertices are left out, as any
// comparison of traces does.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline gives no extra empty line after a final newline, so two texts that differ just in that
  // newline compare equal.
  for (std::string line; std::getline(in, line);) {
    // The blanks on both sides belong to the match: " verts=10 " is kept, and so is a draw line
    // that ends right after verts=0.
    if (line.rfind("draw ", 0) == 0 && line.find(" verts=0 ") != std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

// Equal, or a failure naming the first line that differs and how to look
// at the whole difference.
void ExpectSameLines(const fs::path& expected, const fs::path& actual) {
  const auto want = Lines(ReadFile(expected));
  const auto got = Lines(ReadFile(actual));
  // Two empty files would pass the loop below without one comparison, so an absent or empty
  // expectation has to fail here. The ASSERT leaves this helper alone; the calling test goes on.
  ASSERT_FALSE(want.empty()) << "missing expectation " << expected;
  // Runs to the longer of the two, so a file cut short counts as a difference: with 3 expected
  // lines and 2 actual ones, i = 2 compares the third line with "<end of file>".
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<end of file>";
    const std::string g = i < got.size() ? got[i] : "<end of file>";
    if (w == g) continue;
    // The number counts the lines that Lines() kept. Each empty draw dropped before it makes it
    // one lower than the line's place in the file.
    ADD_FAILURE() << "first difference at line " << i + 1 << "\n  expected: " << w << "\n  actual:   " << g
                  << "\nSee all of it with\n  diff -u " << expected.string() << " " << actual.string()
                  << "\nIf the change is intended (the simulation or a drawing pass changed on purpose), look at the"
                     " frames of the same run (add --png) and then copy the actual file over the expected one.";
    return;
  }
}

// A folder of its own for one test, emptied at the start and removed at the end unless the test
// failed. The process id in its name keeps test programs that run at the same time apart; within
// one program the name has to tell them apart.
struct Scratch {
  explicit Scratch(const std::string& name)
      : dir(fs::path(::testing::TempDir()) / ("lumivanta-" + name + "-" + std::to_string(getpid()))) {
    // A former process with the same id may have failed and left its folder, so old contents go
    // first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    // After a failure the folder stays, as the diff command printed by ExpectSameLines points into
    // it. The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!::testing::Test::HasFailure()) fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// 60 frames of three ticks (bursts start at tick 150), odd client sides so
// the screen centre has halves, a height below 400 so presentation copies.
// The run equals: lumivanta --render 60 --size 321x181 --seed 20261222
//   --settings-dir tests/data/headless-settings --state S --trace T
TEST(HeadlessRun, StateAndTraceOfAShortRun) {
  Scratch scratch("golden");
  HeadlessOptions options;
  // 60 x 3 = 180 ticks, so the last 30 ticks lie past the first bursts. A shorter run would end
  // before the stored trace covers them.
  options.frames = 60;
  options.width = 321;
  options.height = 181;
  options.seed = 20261222;
  options.settingsDir = kData + "/headless-settings";
  options.stateFile = (scratch.dir / "headless-60-state.txt").string();
  options.traceFile = (scratch.dir / "headless-60-trace.txt").string();
  ASSERT_EQ(RunHeadless(options), 0);
  // A difference here does not end the test, so one run reports on both the state and the trace.
  ExpectSameLines(kData + "/headless-60-state.txt", options.stateFile);
  ExpectSameLines(kData + "/headless-60-trace.txt", options.traceFile);
}

// Reads four bytes, highest first: 00 00 00 40 gives 64. The caller makes sure that at + 4 bytes
// are there.
uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // The cast comes before the widening: where char is signed, a byte of 0x80 or more would
  // otherwise fill the upper bits with ones.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(HeadlessRun, OnePngPerPresentedFrame) {
  Scratch scratch("png");
  HeadlessOptions options;
  options.frames = 3;
  options.width = 64;
  options.height = 48;
  // Names a folder the test does not create, so no settings file lies there to change the run.
  options.settingsDir = (scratch.dir / "no-settings").string();
  options.pngDir = (scratch.dir / "frames").string();
  ASSERT_EQ(RunHeadless(options), 0);
  for (const char* name : {"frame-000001.png", "frame-000002.png", "frame-000003.png"}) {
    const std::string png = ReadFile(fs::path(options.pngDir) / name);
    // Byte 25 is the last one looked at below, so 26 bytes must be there before any indexing. A
    // PNG has 8 bytes of signature and 8 of chunk length and type before the width at 16.
    ASSERT_GE(png.size(), 26u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    EXPECT_EQ(BigEndian(png, 16), 64u) << name;  // IHDR width
    EXPECT_EQ(BigEndian(png, 20), 48u) << name;  // IHDR height
    EXPECT_EQ(png[24], 8) << name;               // bit depth
    EXPECT_EQ(png[25], 2) << name;               // RGB
  }
  EXPECT_FALSE(fs::exists(fs::path(options.pngDir) / "frame-000004.png"));
}

TEST(HeadlessRun, NoFramesStillWritesItsFiles) {
  Scratch scratch("empty");
  // The frame count is left at its default, which the "frames 0" line below shows to be zero.
  HeadlessOptions options;
  options.settingsDir = (scratch.dir / "no-settings").string();
  options.stateFile = (scratch.dir / "state.txt").string();
  options.traceFile = (scratch.dir / "trace.txt").string();
  options.seed = 77;
  ASSERT_EQ(RunHeadless(options), 0);
  const auto state = Lines(ReadFile(options.stateFile));
  ASSERT_GE(state.size(), 4u);
  EXPECT_EQ(state[0], "state 1");
  EXPECT_EQ(state[1], "frames 0");
  EXPECT_EQ(state[2], "ticks 0");
  EXPECT_EQ(state[3], "rng 77");  // seeded from the clock, nothing drawn yet
  // Compared as raw text and not through Lines(), which would hide an empty draw written after the
  // header.
  EXPECT_EQ(ReadFile(options.traceFile), "trace 1\n");
}

TEST(HeadlessRun, OutputsThatCannotBeWritten) {
  Scratch scratch("errors");
  const fs::path file = scratch.dir / "a-file";
  // A regular file used as a parent: no folder or file can be made below it, whatever the
  // permissions.
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    int32_t width, height;
    std::string state, trace, png;
  };
  // Each row spoils one thing and leaves the other outputs empty, so the status can come from that
  // alone. A missing parent folder fails the state file, while the picture folder is made by the
  // run, as OnePngPerPresentedFrame relies on.
  const Case cases[] = {
      {"zero width", 0, 10, "", "", ""},
      {"negative height", 10, -1, "", "", ""},
      {"state inside a missing folder", 16, 16, (scratch.dir / "missing" / "s.txt").string(), "", ""},
      {"trace onto a folder", 16, 16, "", scratch.dir.string(), ""},
      {"frames under a file", 16, 16, "", "", (file / "frames").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessOptions options;
    options.frames = 2;
    options.width = c.width;
    options.height = c.height;
    options.settingsDir = (scratch.dir / "no-settings").string();
    options.stateFile = c.state;
    options.traceFile = c.trace;
    options.pngDir = c.png;
    EXPECT_EQ(RunHeadless(options), 1);
  }
}

// The state and the trace are written at the end, atomically: a run that
// fails before or during its frames, or is stopped, leaves the dumps of an
// earlier run as they were, and no temporary file beside them.
TEST(HeadlessRun, FailedOrStoppedRunsKeepEarlierDumps) {
  Scratch scratch("keep");
  const fs::path file = scratch.dir / "a-file";
  std::ofstream(file) << "x";
  const fs::path dumps = scratch.dir / "dumps";
  fs::create_directories(dumps);
  // Static, so that the stopRequested function below can use it without capturing anything.
  static int framesBeforeStop;
  struct Case {
    const char* name;
    std::string png, video;
    int stopAfter;  // frames, -1: never
    int status;
    int pngs;
  };
  const Case cases[] = {
      {"frames under a file", (file / "frames").string(), "", -1, 1, 0},
      {"video of an unknown kind", (scratch.dir / "frames").string(), (scratch.dir / "v.avi").string(), -1, 1, 0},
      {"video under a file", (scratch.dir / "frames").string(), (file / "v.mp4").string(), -1, 1, 0},
      {"stopped after 2 frames", (scratch.dir / "frames").string(), "", 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture count at the end has to come from this case alone, so what the case before drew
    // is removed.
    fs::remove_all(scratch.dir / "frames");
    std::ofstream(dumps / "state.txt") << "earlier state";
    std::ofstream(dumps / "trace.txt") << "earlier trace";
    HeadlessOptions options;
    options.frames = 5;
    options.width = 32;
    options.height = 24;
    options.settingsDir = (scratch.dir / "no-settings").string();
    options.stateFile = (dumps / "state.txt").string();
    options.traceFile = (dumps / "trace.txt").string();
    options.pngDir = c.png;
    options.videoFile = c.video;
    options.quiet = true;
    framesBeforeStop = c.stopAfter;
    // With stopAfter 2 the first call counts down to 1 and says no, the second reaches 0 and says
    // yes; two pictures result when the run asks once after each frame. It says yes a single time,
    // since the next call goes to -1. A start of -1 is never counted down.
    options.stopRequested = [] { return framesBeforeStop >= 0 && --framesBeforeStop == 0; };
    // A stop is no failure: the status is 0, and still the dumps are not replaced.
    EXPECT_EQ(RunHeadless(options), c.status);
    EXPECT_EQ(ReadFile(dumps / "state.txt"), "earlier state");
    EXPECT_EQ(ReadFile(dumps / "trace.txt"), "earlier trace");
    // The two dumps themselves. The iterator lists names with a leading dot too, so a temporary
    // file would make it 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(dumps), {}), 2);
    // Iterating over a folder that does not exist throws, and a run that fails early need not have
    // made it.
    const int pngs = fs::exists(scratch.dir / "frames")
                         ? static_cast<int>(std::distance(fs::directory_iterator(scratch.dir / "frames"), {}))
                         : 0;
    EXPECT_EQ(pngs, c.pngs);
  }
}

// Every output is checked before the first frame: a name that holds a FIFO,
// a socket or a folder, or a file that a rename cannot replace, fails the
// run before anything is drawn, and what the names held stays.
TEST(HeadlessRun, OutputsAreCheckedBeforeTheFirstFrame) {
  Scratch scratch("checks");
  const fs::path frames = scratch.dir / "frames";
  const fs::path immutable = scratch.dir / "immutable.txt";
  std::ofstream(immutable) << "kept";
  // Setting the flag takes a privilege and a file system that knows it. Where it fails, the case
  // that needs it is passed over.
  const bool canBeImmutable = SetImmutable(immutable, true);
  struct Case {
    const char* name;
    std::string state, trace;
    std::string laterFrame;  // what frame-000003.png holds: "", "fifo", "folder"
  };
  const Case cases[] = {
      {"state onto a FIFO", (scratch.dir / "fifo").string(), "", ""},
      {"trace onto a socket", "", (scratch.dir / "socket").string(), ""},
      {"a later frame's name is a FIFO", "", "", "fifo"},
      {"a later frame's name is a folder", "", "", "folder"},
      {"state onto an immutable file", immutable.string(), "", ""},
  };
  ASSERT_EQ(mkfifo((scratch.dir / "fifo").c_str(), 0600), 0);
  const int socket = BindSocket(scratch.dir / "socket");
  ASSERT_GE(socket, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.state == immutable.string() && !canBeImmutable) continue;
    fs::remove_all(frames);
    fs::create_directories(frames);
    if (c.laterFrame == "fifo") {
      // The third of four frames is blocked: a run that checked each name as it came to it would
      // have written frames 1 and 2 by then.
      ASSERT_EQ(mkfifo((frames / "frame-000003.png").c_str(), 0600), 0);
    }
    if (c.laterFrame == "folder") fs::create_directories(frames / "frame-000003.png");
    HeadlessOptions options;
    options.frames = 4;
    options.width = 32;
    options.height = 24;
    options.settingsDir = (scratch.dir / "no-settings").string();
    options.stateFile = c.state;
    options.traceFile = c.trace;
    // Set in every case, also those about the state or trace, so that a frame drawn too early
    // leaves a file to find.
    options.pngDir = frames.string();
    options.quiet = true;
    // Opening a FIFO for writing blocks until somebody reads from it, and SIGALRM ends the process
    // by default.
    alarm(20);  // a run that waits for a reader ends the test here
    EXPECT_EQ(RunHeadless(options), 1);
    alarm(0);
    EXPECT_FALSE(fs::exists(frames / "frame-000001.png")) << "a frame was drawn before the failure";
  }
  // symlink_status looks at the name without opening it, and shows that no rename put a regular
  // file there.
  EXPECT_EQ(fs::symlink_status(scratch.dir / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::symlink_status(scratch.dir / "socket").type(), fs::file_type::socket);
  close(socket);
  if (canBeImmutable) {
    // The flag has to go before Scratch is destroyed, as an immutable file cannot be deleted.
    SetImmutable(immutable, false);
    EXPECT_EQ(ReadFile(immutable), "kept");
  }
}

// Temporary files of frames that killed runs left are removed before the
// first frame; those of other names stay.
TEST(HeadlessRun, ClearsTheFramesLeftHalfWritten) {
  Scratch scratch("debris");
  const fs::path frames = scratch.dir / "frames";
  fs::create_directories(frames);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is reaped, an ended child still holds its process id and would pass for a living
  // writer.
  waitpid(gone, nullptr, 0);
  const std::string pid = std::to_string(gone);
  // Frame 917 lies far beyond the two frames of this run and 1234567 has seven digits: clearing
  // goes by the form of the name, not by the frames about to be drawn.
  for (const std::string& name : {".frame-000001.png." + pid + ".0.tmp", ".frame-000917.png." + pid + ".2.tmp",
                                 ".frame-1234567.png." + pid + ".0.tmp", ".notes.txt." + pid + ".0.tmp"}) {
    std::ofstream(frames / name) << "cut";
  }
  HeadlessOptions options;
  options.frames = 2;
  options.width = 32;
  options.height = 24;
  options.settingsDir = (scratch.dir / "no-settings").string();
  options.pngDir = frames.string();
  options.quiet = true;
  ASSERT_EQ(RunHeadless(options), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(frames)) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order. After sorting, the name with the leading dot comes
  // before the frames.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".notes.txt." + pid + ".0.tmp", "frame-000001.png", "frame-000002.png"}));
}

}  // namespace
}  // namespace lv
