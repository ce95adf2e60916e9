// The managers' signals reach a process blocked in a system call: the call
// returns, and the signal is pending for the loop to act on.
#include "platform/saver/saver_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lv {
namespace {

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

}  // namespace
}  // namespace lv
