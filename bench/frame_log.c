/* Preloaded into the display by bench/live_root.sh and the end-to-end tests
 * that compare frames: notes the time of every 1 ms sleep that follows a
 * frame in $FRAME_LOG (when set), and starts the monotonic clock at a fixed
 * time ($LIVE_CLOCK_MS, default 1000000; "real" leaves it alone) that stands
 * still until the program first sleeps or waits for a time, so that the seed
 * taken from it at set-up, and with it the show, is the same in every run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static int fd = -1;
static int (*real_gettime)(clockid_t, struct timespec*);
/* -1 not yet read, 0 the real clock, 1 standing at the start, 2 running on from it */
static int state = -1;
static long long start_ns, real_at_start_ns;
static long long ns_of(const struct timespec* t) { return t->tv_sec * 1000000000LL + t->tv_nsec; }
static void begin(void) {
  if (!real_gettime) real_gettime = dlsym(RTLD_NEXT, "clock_gettime");
  if (state >= 0) return;
  const char* ms = getenv("LIVE_CLOCK_MS");
  state = ms && strcmp(ms, "real") == 0 ? 0 : 1;
  start_ns = (ms && state ? atoll(ms) : 1000000LL) * 1000000LL;
}
static void run_clock(void) {
  begin();
  if (state != 1) return;
  struct timespec now;
  real_gettime(CLOCK_MONOTONIC, &now);
  real_at_start_ns = ns_of(&now);
  state = 2;
}
int clock_gettime(clockid_t id, struct timespec* t) {
  begin();
  int r = real_gettime(id, t);
  if (r != 0 || id != CLOCK_MONOTONIC || state == 0) return r;
  long long v = state == 1 ? start_ns : start_ns + (ns_of(t) - real_at_start_ns);
  t->tv_sec = v / 1000000000LL;
  t->tv_nsec = v % 1000000000LL;
  return 0;
}
int poll(struct pollfd* fds, nfds_t n, int timeout) {
  static int (*real)(struct pollfd*, nfds_t, int);
  if (!real) real = dlsym(RTLD_NEXT, "poll");
  if (timeout > 0) run_clock(); /* the program's own waits; Xlib blocks with -1 */
  return real(fds, n, timeout);
}
int clock_nanosleep(clockid_t id, int flags, const struct timespec* req, struct timespec* rem) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (!real) real = dlsym(RTLD_NEXT, "clock_nanosleep");
  run_clock();
  if (req && req->tv_sec == 0 && req->tv_nsec == 1000000) {
    if (fd < 0 && getenv("FRAME_LOG")) fd = open(getenv("FRAME_LOG"), O_WRONLY | O_CREAT | O_APPEND, 0600);
    struct timespec now;
    real_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    int k = snprintf(line, sizeof line, "%.6f\n", now.tv_sec + now.tv_nsec / 1e9);
    if (fd >= 0 && write(fd, line, (size_t)k) < 0) {}
  }
  return real(id, flags, req, rem);
}
