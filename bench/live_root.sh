#!/usr/bin/env bash
# Live figures of `lumivanta --root` on a private Xvfb of 1920x1080:
#   bench/live_root.sh PROGRAM [start|heavy] [WARMUP_S] [MEASURE_S]
# ($LIVE_MODE replaces --root, e.g. LIVE_MODE="--window 1920x1080".)
# Prints one line: frames a second, CPU per frame (the program's and the X
# server's), frame-interval median and p99, wake-ups (voluntary context
# switches) a second, peak RSS. Frames are timed by a small preload that notes
# every call of the 1 ms sleep that follows each frame, so the program needs
# no instrumentation and any build can be measured the same way. The same
# preload starts the program's monotonic clock at a fixed time, standing
# still until the program first sleeps or waits for a time: the random seed
# taken from it at set-up is then the same in every run, and so is the show,
# so that builds compare on the same frames. LIVE_CLOCK_MS sets that time
# (default 1000000); LIVE_CLOCK_MS=real leaves the clock alone.
set -euo pipefail
program=$(realpath "$1")
scene=${2:-start}
warmup=${3:-5}
measure=${4:-35}

work=$(mktemp -d)
xvfb=
pid=
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC -o "$work/frame_log.so" "$(dirname "$0")/frame_log.c" -ldl

mkdir -p "$work/settings"
if [[ "$scene" == heavy ]]; then
  printf 'Quality=5\nLightPower=8\nLightRange=8\nStartTime=5\nFrameRate=0\nAfterImage=192\nWaterDraw=1\nReflect=1\nFlash=1\n' \
    >"$work/settings/Q-LV2.ini"
fi

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for ((i = 0; i < 100; i++)); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset XSCREENSAVER_WINDOW

FRAME_LOG="$work/frames" LD_PRELOAD="$work/frame_log.so" "$program" ${LIVE_MODE:---root} --settings-dir "$work/settings" &
pid=$!

# cpu_ticks PID: user + system clock ticks; field: a /proc/PID/status value.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now() { awk '{ print $1 }' /proc/uptime; }

sleep "$warmup"
t0=$(date +%s.%N)
c0=$(cpu_ticks "$pid"); s0=$(cpu_ticks "$xvfb"); v0=$(field "$pid" voluntary_ctxt_switches)
sleep "$measure"
t1=$(date +%s.%N)
c1=$(cpu_ticks "$pid"); s1=$(cpu_ticks "$xvfb"); v1=$(field "$pid" voluntary_ctxt_switches)
rss=$(field "$pid" VmHWM)
threads=$(field "$pid" Threads)
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=

# Frame times are CLOCK_MONOTONIC: the measured window is the last WALL
# seconds of the log, which ends within a frame of the end of the measurement.
hz=$(getconf CLK_TCK)
wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
awk -v wall="$wall" '{ t[NR] = $1 } END { for (i = 2; i <= NR; i++) if (t[i] >= t[NR] - wall) print (t[i] - t[i - 1]) * 1000 }' \
  "$work/frames" | sort -n >"$work/intervals"
awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v v="$((v1 - v0))" -v hz="$hz" -v rss="$rss" -v threads="$threads" \
    -v wall="$wall" '
  { d[NR] = $1 }
  END {
    n = NR
    printf "fps %.1f  cpu/frame %.2f ms  server/frame %.2f ms  interval median %.1f p99 %.1f ms  wakeups/s %.0f (%.2f/frame)  rss %d KiB  threads %d\n",
      n / wall, c * 1000 / hz / n, s * 1000 / hz / n, d[int(n * 0.5 + 0.5)], d[int(n * 0.99 + 0.5)],
      v / wall, v / n, rss, threads
  }' "$work/intervals"
