/*
 * Starting a line fixes its descriptor, width and start time, an update formats the frame count
 * into a local buffer and writes it over the previous text, and ending erases it. A disabled line
 * keeps descriptor -1, which makes the later calls write nothing. Write errors are dropped without
 * a report.
 */
#include "platform/console/progress_line.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lv {
namespace {

constexpr int64_t kRedrawNs = 100'000'000;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    // A signal can interrupt the write before a byte has gone out, so it is tried again; other
    // errors end the output.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// h:mm:ss, or m:ss under an hour.
void FormatClock(char* text, size_t capacity, double seconds) {
  // The negated test also catches NaN, and the cap of 99:59:59 keeps the conversion to unsigned in
  // range.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds > 359999) seconds = 359999;
  const unsigned whole = static_cast<unsigned>(seconds);
  if (whole >= 3600) std::snprintf(text, capacity, "%u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, capacity, "%u:%02u", whole / 60, whole % 60);
}

}  // namespace

size_t FormatProgress(char* text, size_t capacity, uint32_t done, uint32_t total, double elapsedSeconds,
                      int columns) {
  if (capacity == 0) return 0;
  const double fps = elapsedSeconds > 0 ? done / elapsedSeconds : 0;
  char elapsed[16];
  char eta[16] = "-";
  FormatClock(elapsed, sizeof elapsed, elapsedSeconds);
  if (done > 0 && fps > 0) FormatClock(eta, sizeof eta, (total - done) / fps);
  const int percent = total > 0 ? static_cast<int>(100.0 * done / total) : 100;
  int n = std::snprintf(text, capacity, "frame %u/%u %3d%%  %.1f fps  elapsed %s  ETA %s", done, total, percent, fps,
                        elapsed, eta);
  if (n < 0) n = 0;
  // snprintf returns the length the whole text would have had, which can exceed what was stored.
  size_t length = static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
  const size_t fit = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  if (length > fit) length = fit;
  text[length] = '\0';
  return length;
}

ProgressLine StartProgressLine(int fd, uint32_t total, bool quiet) {
  ProgressLine line;
  if (quiet || fd < 0 || !isatty(fd)) return line;
  line.fd = fd;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) line.columns = size.ws_col;
  line.total = total;
  line.startNs = NowNs();
  return line;
}

void UpdateProgressLine(ProgressLine& line, uint32_t done) {
  if (line.fd < 0) return;
  const int64_t now = NowNs();
  // The first and last updates skip the time limit, so a short run still shows a line and the
  // final count appears.
  if (line.drawn && now - line.lastDrawNs < kRedrawNs && done != line.total) return;
  char text[256];
  // Carriage return, the text, then erase to the end of the line.
  text[0] = '\r';
  // At most 247 characters come back, so with the carriage return and the three erase bytes the
  // buffer uses 251 of its 256. The terminating zero is overwritten, as the write goes by length.
  const size_t length =
      FormatProgress(text + 1, sizeof text - 8, done, line.total, (now - line.startNs) / 1e9, line.columns);
  std::memcpy(text + 1 + length, "\x1b[K", 3);
  WriteAll(line.fd, text, length + 4);
  line.lastDrawNs = now;
  line.drawn = true;
}

void EndProgressLine(ProgressLine& line) {
  if (line.fd >= 0 && line.drawn) WriteAll(line.fd, "\r\x1b[K", 4);
  line.drawn = false;
}

}  // namespace lv
