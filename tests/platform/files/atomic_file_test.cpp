#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/files/test_files.h"

namespace lv {
namespace {

namespace fs = std::filesystem;
using testing::BindSocket;
using testing::ReadFile;
using testing::SetImmutable;

struct Scratch {
  Scratch() : dir(fs::path(::testing::TempDir()) / ("lumivanta-atomic-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir;
};

// A process id that no process has: that of a child that has ended.
pid_t GoneProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A Unix socket bound at path.
TEST(AtomicFile, ReplacesWholeAndLeavesNothingBeside) {
  Scratch scratch;
  const fs::path path = scratch.dir / "dump.txt";
  EXPECT_TRUE(CanReplaceFile(path.string(), nullptr));
  EXPECT_EQ(scratch.Entries(), 0u);
  std::string error;
  ASSERT_TRUE(ReplaceFile(path.string(), "first\n", &error)) << error;
  EXPECT_EQ(ReadFile(path), "first\n");
  // Going from long to empty and back to long shows that no old content survives a replacement.
  ASSERT_TRUE(ReplaceFile(path.string(), "", &error)) << error;
  EXPECT_EQ(ReadFile(path), "");
  ASSERT_TRUE(ReplaceFile(path.string(), std::string(100000, 'x'), &error)) << error;
  EXPECT_EQ(ReadFile(path).size(), 100000u);
  EXPECT_EQ(scratch.Entries(), 1u);
}

// Paths that cannot be written (tests may run as root, so none relies on
// permissions): both calls fail with a reason and change nothing.
TEST(AtomicFile, PathsThatCannotBeWritten) {
  Scratch scratch;
  const fs::path file = scratch.dir / "a-file";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // calls below.
  std::ofstream(file) << "kept";
  fs::create_directories(scratch.dir / "a-folder");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"under a regular file", (file / "dump.txt").string()},
      {"inside a missing folder", (scratch.dir / "missing" / "dump.txt").string()},
      {"a folder", (scratch.dir / "a-folder").string()},
      {"a folder with a slash", (scratch.dir / "a-folder").string() + "/"},
      {"dot dot", (scratch.dir / "..").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(CanReplaceFile(c.path, &error));
    EXPECT_FALSE(error.empty());
    // Without this, the reason left by CanReplaceFile would satisfy the check on ReplaceFile.
    error.clear();
    EXPECT_FALSE(ReplaceFile(c.path, "new", &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(ReadFile(file), "kept");
  EXPECT_EQ(scratch.Entries(), 2u);
  // Entries cannot see a file left inside the folder, so it is checked separately.
  EXPECT_TRUE(fs::is_empty(scratch.dir / "a-folder"));
}

// What the name holds decides: nothing, a file or a link is replaced (the
// link itself, its target untouched); a FIFO, a socket or a device is
// refused, and stays.
TEST(AtomicFile, WhatTheNameHolds) {
  Scratch scratch;
  const fs::path outside = scratch.dir / "outside";
  struct Case {
    const char* name;
    std::string holds;  // "", "file", "link", "dangling", "fifo", "socket"
    bool replaced;
  };
  const Case cases[] = {
      {"nothing", "", true},
      {"a file", "file", true},
      {"a link to a file", "link", true},
      {"a dangling link", "dangling", true},
      {"a FIFO", "fifo", false},
      {"a socket", "socket", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch.dir / "dump.txt";
    fs::remove(path);
    std::ofstream(outside) << "outside";
    int socket = -1;
    if (c.holds == "file") std::ofstream(path) << "old";
    if (c.holds == "link") fs::create_symlink(outside, path);
    if (c.holds == "dangling") fs::create_symlink(scratch.dir / "nowhere", path);
    if (c.holds == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.holds == "socket") {
      ASSERT_GE(socket = BindSocket(path), 0);
    }
    std::string error;
    EXPECT_EQ(CanReplaceFile(path.string(), &error), c.replaced) << error;
    EXPECT_EQ(ReplaceFile(path.string(), "new", &error), c.replaced) << error;
    if (c.replaced) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(ReadFile(path), "new");
    } else {
      EXPECT_EQ(error, "not a regular file");
      EXPECT_EQ(fs::symlink_status(path).type(), c.holds == "fifo" ? fs::file_type::fifo : fs::file_type::socket);
    }
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(scratch.Names(), (std::set<std::string>{"dump.txt", "outside"}));
    if (socket >= 0) close(socket);
  }
  std::string error;
  EXPECT_FALSE(CanReplaceFile("/dev/null", &error));
  EXPECT_EQ(error, "not a regular file");
}

// Temporary files that killed writers left are removed by the next
// replacement of the same name: those of processes that are gone, of our
// own id, or older than an hour. Others stay.
TEST(AtomicFile, ClearsTheTemporaryFilesOfGoneWriters) {
  Scratch scratch;
  const std::string gone = std::to_string(GoneProcess());
  const std::string alive = std::to_string(getppid());
  const std::string own = std::to_string(getpid());
  struct Entry {
    std::string name;
    bool stays;
    bool old = false;
  };
  const Entry entries[] = {
      {".dump.txt." + gone + ".0.tmp", false},
      {".dump.txt." + gone + ".17.tmp", false},
      {".dump.txt." + own + ".3.tmp", false},
      {".dump.txt." + alive + ".0.tmp", true},
      {".dump.txt." + alive + ".1.tmp", false, true},
      {".other.txt." + gone + ".0.tmp", true},       // another name's
      {".dump.txt." + gone + ".0", true},            // not ours: no suffix
      {".dump.txt.x" + gone + ".0.tmp", true},       // no process id
      {".dump.txt.1234567890.0.tmp", true},          // nor this
      {"dump.txt." + gone + ".0.tmp", true},         // not hidden
  };
  for (const Entry& e : entries) {
    std::ofstream(scratch.dir / e.name) << "left";
    if (e.old) fs::last_write_time(scratch.dir / e.name, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  std::string error;
  ASSERT_TRUE(ReplaceFile((scratch.dir / "dump.txt").string(), "new", &error)) << error;
  std::set<std::string> expected{"dump.txt"};
  for (const Entry& e : entries) {
    if (e.stays) expected.insert(e.name);
  }
  EXPECT_EQ(scratch.Names(), expected);
}

// Until it is committed the new file is out of sight: the name holds the
// old file, and an unnamed file adds no entry to the folder. Abandoned, it
// leaves nothing.
TEST(AtomicFile, APendingFileIsOutOfSightUntilCommitted) {
  Scratch scratch;
  const fs::path path = scratch.dir / "frame.png";
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    std::ofstream(path) << "old";
    PendingFile file;
    std::string error;
    ASSERT_TRUE(BeginReplacement(path.string(), StaleTemporaries::Clear, file, &error)) << error;
    ASSERT_TRUE(WriteAll(file.fd, "new"));
    EXPECT_EQ(ReadFile(path), "old");
    if (file.temporary.empty()) {
      EXPECT_EQ(scratch.Entries(), 1u);
    }
    EXPECT_EQ(ReadFile(PendingFilePath(file)), "new");
    if (commit) {
      ASSERT_TRUE(CommitReplacement(file, false, &error)) << error;
    } else {
      AbandonReplacement(file);
    }
    EXPECT_EQ(ReadFile(path), commit ? "new" : "old");
    EXPECT_EQ(scratch.Entries(), 1u);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.dir, -1);
  }
}

// A rename cannot replace an immutable file: that is found by the check, not
// at the end of the work. Needs a file system and a user that can set it.
TEST(AtomicFile, AnImmutableFileCannotBeReplaced) {
  Scratch scratch;
  const fs::path path = scratch.dir / "dump.txt";
  std::ofstream(path) << "kept";
  if (!SetImmutable(path, true)) GTEST_SKIP() << "cannot make a file immutable here";
  std::string error;
  EXPECT_FALSE(CanReplaceFile(path.string(), &error));
  EXPECT_EQ(error, std::strerror(EPERM));
  SetImmutable(path, false);
  EXPECT_EQ(ReadFile(path), "kept");
  EXPECT_EQ(scratch.Entries(), 1u);
}

}  // namespace
}  // namespace lv
