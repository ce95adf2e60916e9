// The managers' signals reach a process blocked in a system call: the call
// returns, and the signal is pending for the loop to act on. The drawing
// threads take none of them.
#include "platform/saver/saver_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "platform/device/tile_renderer.h"

namespace lv {
namespace {

// The threads of this process, by id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    }
    closedir(dir);
  }
  return ids;
}

// The signals a thread blocks, bit sig - 1 for each.
uint64_t BlockedBy(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  ADD_FAILURE() << "no SigBlk for thread " << thread;
  return 0;
}

TEST(SaverSignals, AnEndingSignalInterruptsABlockedCall) {
  char pattern[] = "/tmp/lv-signals-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string fifo = std::string(pattern) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(5);  // a call that resumes after the signal ends here, failing the test
      if (!InstallSaverSignals()) _exit(2);
      close(ready[0]);
      close(ready[1]);  // the handlers are in place
      // Opening a FIFO for reading waits for a writer; none comes.
      const int fd = open(fifo.c_str(), O_RDONLY);
      const bool interrupted = fd < 0 && errno == EINTR;
      _exit(interrupted && TakePendingSignals().end == sig ? 0 : 3);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 0);
    close(ready[0]);
    // Until the child ends: it may not have reached the call at the first.
    int status = 0;
    for (int i = 0; i < 40 && waitpid(child, &status, WNOHANG) == 0; ++i) {
      kill(child, sig);
      usleep(100 * 1000);
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  unlink(fifo.c_str());
  rmdir(pattern);
}

TEST(SaverSignals, AModalWaitEndsBySignalAlreadyPending) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!InstallSaverSignals()) _exit(2);
    raise(SIGTERM);  // noted, as during a set-up
    SetModalWait(true);
    _exit(0);  // the box would now wait for OK
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// Signals sent to the process are the loop's: a drawing thread that took one
// would run the handler amid its work, and the loop's blocking call would
// not return for it. The drawing threads block them; the thread that makes
// them keeps its mask.
TEST(SaverSignals, TheDrawingThreadsTakeNone) {
  sigset_t before, after;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
  const std::set<std::string> earlier = Threads();
  gfx::TileRenderer tiles(4);
  ASSERT_EQ(tiles.Threads(), 4);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
  int workers = 0;
  for (const std::string& thread : Threads()) {
    if (earlier.count(thread) != 0) continue;
    ++workers;
    const uint64_t blocked = BlockedBy(thread);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE}) {
      EXPECT_NE(blocked & (uint64_t{1} << (sig - 1)), 0u) << "thread " << thread << " takes signal " << sig;
    }
  }
  EXPECT_GE(workers, 3);  // ThreadSanitizer starts one of its own with the first
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE}) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "signal " << sig;
  }
}

}  // namespace
}  // namespace lv
