// The full-screen lock: one per X server whatever the display is called, in
// a folder no other user can write to, gone with its holder; a holder that
// was killed or stopped never keeps a new start away.
#include "platform/saver/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class LockFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("lumivanta-lock-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    chmod(dir_.c_str(), 0700);
    runtime_.Set(dir_.string());
    cache_.Set((dir_ / "cache").string());
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    if (!planted_.empty()) unlink(planted_.c_str());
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
  std::string planted_;  // a file outside dir_ to remove at the end
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
  ScopedEnv home_{"HOME", "/nonexistent"};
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

// Gives path to another user (nobody); false when we may not.
bool GiveAway(const std::filesystem::path& path) {
  return geteuid() != 65534 && chown(path.c_str(), 65534, 65534) == 0;
}

TEST_F(LockFiles, OnlyAFolderOfOurOwnHoldsTheLock) {
  // Paths starting with '/' are under dir_, others are taken as they are.
  const auto under = [this](const char* path) -> std::optional<std::string> {
    if (path == nullptr) return std::nullopt;
    return path[0] == '/' ? dir_.string() + path : path;
  };
  const std::filesystem::path run = dir_ / "run";
  const auto runDir = [&run](mode_t mode) {
    return [&run, mode] {
      std::filesystem::create_directories(run);
      return chmod(run.c_str(), mode) == 0;
    };
  };
  struct Case {
    const char* what;
    const char* runtime;         // XDG_RUNTIME_DIR, nullptr: unset
    const char* cacheHome;       // XDG_CACHE_HOME, nullptr: unset
    const char* home;            // HOME, made; nullptr: unset
    std::function<bool()> make;  // false: cannot be made by this user
    const char* expected;        // the lock's folder, "" for none
  };
  const auto nothing = [] { return true; };
  const Case cases[] = {
      {"runtime dir 0700", "/run", "/cache", nullptr, runDir(0700), "/run"},
      {"runtime dir 0755", "/run", "/cache", nullptr, runDir(0755), "/run"},
      {"runtime dir unset", nullptr, "/cache", nullptr, nothing, "/cache/lumivanta"},
      {"runtime dir empty", "", "/cache", nullptr, nothing, "/cache/lumivanta"},
      {"runtime dir relative", "run", "/cache", nullptr, runDir(0700), "/cache/lumivanta"},
      {"runtime dir missing", "/run", "/cache", nullptr, nothing, "/cache/lumivanta"},
      {"runtime dir world-writable", "/run", "/cache", nullptr, runDir(0777), "/cache/lumivanta"},
      {"runtime dir sticky, world-writable", "/run", "/cache", nullptr, runDir(01777), "/cache/lumivanta"},
      {"runtime dir group-writable", "/run", "/cache", nullptr, runDir(0770), "/cache/lumivanta"},
      {"runtime dir of another user", "/run", "/cache", nullptr, [&] { return runDir(0700)() && GiveAway(run); },
       "/cache/lumivanta"},
      {"runtime dir a link to one of ours", "/run", "/cache", nullptr,
       [&] {
         std::filesystem::create_directories(dir_ / "real");
         std::filesystem::create_directory_symlink(dir_ / "real", run);
         return true;
       },
       "/cache/lumivanta"},
      {"runtime dir a file", "/run", "/cache", nullptr,
       [&] { return close(open(run.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0; }, "/cache/lumivanta"},
      {"no cache home: the one in HOME", nullptr, nullptr, "/home", nothing, "/home/.cache/lumivanta"},
      {"a relative cache home", nullptr, "cache", "/home", nothing, "/home/.cache/lumivanta"},
      {"neither", nullptr, nullptr, nullptr, nothing, ""},
      {"a world-writable cache folder", nullptr, "/cache", nullptr,
       [&] {
         std::filesystem::create_directories(dir_ / "cache/lumivanta");
         return chmod((dir_ / "cache/lumivanta").c_str(), 0777) == 0;
       },
       ""},
      {"a cache folder of another user", nullptr, "/cache", nullptr,
       [&] {
         std::filesystem::create_directories(dir_ / "cache/lumivanta");
         return GiveAway(dir_ / "cache/lumivanta");
       },
       ""},
      {"a cache folder that is a link", nullptr, "/cache", nullptr,
       [&] {
         std::filesystem::create_directories(dir_ / "cache");
         std::filesystem::create_directories(dir_ / "elsewhere");
         std::filesystem::create_directory_symlink(dir_ / "elsewhere", dir_ / "cache/lumivanta");
         return true;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    chmod(dir_.c_str(), 0700);
    if (c.home) std::filesystem::create_directories(dir_.string() + c.home);
    if (!c.make()) {
      std::printf("skipped \"%s\": not as this user\n", c.what);
      continue;
    }
    runtime_.Set(under(c.runtime));
    cache_.Set(under(c.cacheHome));
    home_.Set(under(c.home));

    const std::string expected = *under(c.expected);
    const std::string path = FullScreenLockPath(":5");
    if (expected.empty()) {
      EXPECT_EQ(path, "");
    } else {
      EXPECT_EQ(path.substr(0, path.rfind('/')), expected);
    }
    // A folder we made is private.
    struct stat st {};
    if (!expected.empty() && expected != run.string() && lstat(expected.c_str(), &st) == 0) {
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // Nobody holds the lock; without a folder the display runs unlocked.
    FullScreenLock lock;
    LockHolder holder;
    EXPECT_TRUE(lock.Acquire(":5", &holder));
  }
}

TEST_F(LockFiles, ALockPlantedInTheTemporaryFolderIsIgnored) {
  // Where the lock used to be without a runtime dir, held and naming a live
  // process: anyone may create files there.
  runtime_.Set(std::nullopt);
  const std::string name = ":" + std::to_string(getpid());
  planted_ = "/tmp/lumivanta-" + std::to_string(geteuid()) + "-fullscreen_" + std::to_string(getpid()) + ".lock";
  const int fd = open(planted_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << planted_;
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string text = "1 " + std::to_string(getpid()) + "\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));

  FullScreenLock lock;
  LockHolder holder;
  EXPECT_TRUE(lock.Acquire(name, &holder));
  EXPECT_EQ(holder.pid, 0);
  EXPECT_EQ(FullScreenLockPath(name).rfind((dir_ / "cache/lumivanta/").string(), 0), 0u);
  close(fd);
}

TEST_F(LockFiles, TheFileGoesWithTheLock) {
  const std::string path = FullScreenLockPath(":8");
  LockHolder holder;
  {
    FullScreenLock lock;
    ASSERT_TRUE(lock.Acquire(":8", &holder));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A holder found stale and replaced leaves the new holder's file alone.
  auto stale = std::make_unique<FullScreenLock>();
  ASSERT_TRUE(stale->Acquire(":8", &holder));
  FullScreenLock later;
  ASSERT_FALSE(later.Acquire(":8", &holder));
  ASSERT_TRUE(later.TakeOver(":8", holder, &holder));
  stale.reset();
  EXPECT_TRUE(std::filesystem::exists(path));
  FullScreenLock third;
  EXPECT_FALSE(third.Acquire(":8", &holder));
  EXPECT_EQ(holder.pid, getpid());
}

// Released before the process ends by a signal, which runs no destructors.
TEST_F(LockFiles, AReleasedLockIsGoneAtOnce) {
  const std::string path = FullScreenLockPath(":8");
  LockHolder holder;
  FullScreenLock released;
  ASSERT_TRUE(released.Acquire(":8", &holder));
  released.Release();
  EXPECT_FALSE(std::filesystem::exists(path));
  FullScreenLock next;
  EXPECT_TRUE(next.Acquire(":8", &holder));
  released.Release();  // a second time: nothing of the next holder's goes
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace lv
