// The full-screen lock: one per X server whatever the display is called, and
// a holder that was killed or stopped never keeps a new start away.
#include "platform/saver/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lv {
namespace {

TEST(SingleInstance, DisplayNamesOfOneServerShareAKey) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {":0", ":0"},
      {":0.0", ":0"},
      {":0.1", ":0"},
      {"unix:0", ":0"},
      {"unix:0.0", ":0"},
      {"localhost:0", ":0"},
      {"LocalHost:0.0", ":0"},
      {"127.0.0.1:0", ":0"},
      {"::1:0", ":0"},
      {"myhost:0", ":0"},  // this machine's own name
      {"MyHost.:0", "myhost.:0"},
      {"unix/:7", ":7"},
      {"tcp/localhost:7", ":7"},
      {":007.2", ":7"},
      {":10", ":10"},
      {"other:0", "other:0"},
      {"Other.example:3.1", "other.example:3"},
      {"tcp/other:3", "other:3"},
      {"decnode::2", "decnode::2"},
      // Not a display name: kept as it is.
      {"", ""},
      {"nonsense", "nonsense"},
      {":", ":"},
      {":x", ":x"},
      {":0.", ":0."},
      {":0.a", ":0.a"},
      {":0:1", ":0:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisedDisplay(c.name, "MyHost"), c.key) << c.name;
}

class LockFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("lumivanta-lock-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(dir_);
  }

  // A child process that takes the lock for name, records window, says so on
  // a pipe and then waits to be ended.
  pid_t Holder(const char* name, uint64_t window) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      FullScreenLock lock;
      LockHolder other;
      const char ok = lock.Acquire(name, &other) ? 'y' : 'n';
      lock.RecordWindow(window);
      if (write(fds[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(fds[1]);
    char ok = 0;
    const bool read1 = read(fds[0], &ok, 1) == 1;
    close(fds[0]);
    return read1 && ok == 'y' ? pid : -1;
  }

  static void End(pid_t pid) {
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
  }

  std::filesystem::path dir_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(LockFiles, OneLockPerServerNamingTheHolder) {
  EXPECT_EQ(FullScreenLockPath(":5"), FullScreenLockPath("unix:5.0"));
  EXPECT_NE(FullScreenLockPath(":5"), FullScreenLockPath(":6"));
  EXPECT_NE(FullScreenLockPath(":5"), FullScreenLockPath("elsewhere:5"));
  EXPECT_EQ(FullScreenLockPath(":5").rfind(dir_.string(), 0), 0u);

  FullScreenLock first;
  LockHolder holder;
  ASSERT_TRUE(first.Acquire(":5", &holder));
  first.RecordWindow(0x2a00003);
  for (const char* name : {":5", ":5.0", "unix:5", "localhost:5.1"}) {
    FullScreenLock second;
    EXPECT_FALSE(second.Acquire(name, &holder)) << name;
    EXPECT_EQ(holder.window, 0x2a00003u) << name;
    EXPECT_EQ(holder.pid, getpid()) << name;
  }
  FullScreenLock other;
  EXPECT_TRUE(other.Acquire(":6", &holder));
}

TEST_F(LockFiles, AKilledHolderLeavesNoLock) {
  const pid_t pid = Holder(":3", 99);
  ASSERT_GT(pid, 0);
  FullScreenLock lock;
  LockHolder holder;
  EXPECT_FALSE(lock.Acquire(":3.0", &holder));
  EXPECT_EQ(holder.pid, pid);
  EXPECT_EQ(holder.window, 99u);
  EXPECT_EQ(ProcessStateOf(pid), ProcessState::Running);
  End(pid);
  EXPECT_EQ(ProcessStateOf(pid), ProcessState::Gone);
  EXPECT_TRUE(lock.Acquire(":3.0", &holder));
}

TEST_F(LockFiles, AStoppedHoldersLockIsTakenOver) {
  const pid_t pid = Holder(":4", 55);
  ASSERT_GT(pid, 0);
  kill(pid, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(ProcessStateOf(pid), ProcessState::Stopped);

  FullScreenLock lock;
  LockHolder holder;
  ASSERT_FALSE(lock.Acquire(":4", &holder));
  EXPECT_EQ(holder.pid, pid);
  const LockHolder stale = holder;
  ASSERT_TRUE(lock.TakeOver(":4", stale, &holder));
  // The new lock is ours and names us; the stopped one holds a file that is
  // gone, so nothing keeps the next start from finding us.
  FullScreenLock next;
  EXPECT_FALSE(next.Acquire(":4", &holder));
  EXPECT_EQ(holder.pid, getpid());
  // A second take-over of the same stale lock does not replace ours.
  FullScreenLock late;
  EXPECT_FALSE(late.TakeOver(":4", stale, &holder));
  EXPECT_EQ(holder.pid, getpid());
  End(pid);
}

}  // namespace
}  // namespace lv
