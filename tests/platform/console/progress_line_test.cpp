/*
 * Checks the progress line in two layers: FormatProgress as plain text from given numbers, then
 * the start, update and end calls on a real pseudo-terminal whose other end is read back. Start
 * must come first, since a line that may not draw is marked there by an fd of -1.
 */
#include "platform/console/progress_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace lv {
namespace {

TEST(ProgressLine, TextOfTheLine) {
  struct Case {
    uint32_t done, total;
    double elapsed;
    int columns;
    const char* want;
  };
  // At 300 of 900 in 10 s the rate is 30 fps, so the 600 left take 20 s. Ten frames in 4000 s
  // would leave an ETA of some 40 million seconds, which is capped at 99:59:59.
  const Case cases[] = {
      {0, 900, 0.0, 80, "frame 0/900   0%  0.0 fps  elapsed 0:00  ETA -"},
      {300, 900, 10.0, 80, "frame 300/900  33%  30.0 fps  elapsed 0:10  ETA 0:20"},
      {900, 900, 75.5, 80, "frame 900/900 100%  11.9 fps  elapsed 1:15  ETA 0:00"},
      {10, 100000, 4000.0, 80, "frame 10/100000   0%  0.0 fps  elapsed 1:06:40  ETA 99:59:59"},
      // Cut one short of a narrow terminal's width, so it never wraps.
      {300, 900, 10.0, 21, "frame 300/900  33%  "},
      {300, 900, 10.0, 1, ""},
  };
  for (const Case& c : cases) {
    char text[128];
    const size_t n = FormatProgress(text, sizeof text, c.done, c.total, c.elapsed, c.columns);
    // The returned length and the terminating zero must agree, also for the empty text.
    EXPECT_EQ(std::string(text, n), c.want);
    EXPECT_EQ(std::string(text), c.want);
  }
}

std::string ReadAvailable(int fd) {
  std::string out;
  char buffer[512];
  pollfd p{fd, POLLIN, 0};
  // Ends once nothing has arrived for 50 ms; the terminal is still open then, so a bare read would
  // block.
  while (poll(&p, 1, 50) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(ProgressLine, OnlyOnATerminalAndNotWhenQuiet) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(StartProgressLine(pipeEnds[1], 10, false).fd, -1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // What is written to the terminal end can be read from the master. O_NOCTTY keeps it from
  // becoming the test's controlling terminal, and grantpt and unlockpt must precede the open.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_EQ(StartProgressLine(terminal, 10, true).fd, -1);

  ProgressLine line = StartProgressLine(terminal, 3, false);
  ASSERT_EQ(line.fd, terminal);
  // Redrawn in place: a carriage return, the text, erase to the end of the
  // line; a second update within 100 ms draws nothing, the last frame does.
  UpdateProgressLine(line, 1);
  UpdateProgressLine(line, 2);
  UpdateProgressLine(line, 3);
  EndProgressLine(line);
  const std::string out = ReadAvailable(master);
  EXPECT_EQ(out.find('\n'), std::string::npos) << out;
  EXPECT_EQ(out.rfind("\rframe 1/3 ", 0), 0u) << out;
  EXPECT_EQ(out.find("frame 2/3"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[K\rframe 3/3 "), std::string::npos) << out;
  // Four bytes: the carriage return and the three of the erase sequence, so the ended line leaves
  // an empty row.
  EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K") << out;
  close(terminal);
  close(master);
}

}  // namespace
}  // namespace lv
