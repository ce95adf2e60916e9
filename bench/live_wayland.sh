#!/usr/bin/env bash
# Live figures of `lumivanta /s` on one 1920x1080 output of a private sway
# (headless back end, pixman renderer), measured as bench/live_root.sh
# measures --root under Xvfb, with the same clock-fixing preload:
#   bench/live_wayland.sh PROGRAM [start|heavy] [WARMUP_S] [MEASURE_S]
# Prints one line: frames a second, CPU per frame (the program's and the
# compositor's), wake-ups a second, peak RSS. Needs sway, and runs it (and
# the program) as a test user of its own when started as root.
set -euo pipefail
program=$(realpath "$1")
scene=${2:-start}
warmup=${3:-5}
measure=${4:-35}
here=$(cd "$(dirname "$0")" && pwd)
export HOST_E2E_DIR=$here/../tests/e2e PROBE=${PROBE:-/bin/false}
SWAY_WALLPAPER=0
source "$HOST_E2E_DIR/wayland_lib.sh"
set +u

out="$WORK/out"
mkdir -p "$out/settings"
cc -O2 -shared -fPIC -o "$WORK/frame_log.so" "$here/frame_log.c" -ldl
chmod 0755 "$WORK/frame_log.so"
if [[ "$scene" == heavy ]]; then
  printf 'Quality=5\nLightPower=8\nLightRange=8\nStartTime=5\nFrameRate=0\nAfterImage=192\nWaterDraw=1\nReflect=1\nFlash=1\n' \
    >"$out/settings/Q-LV2.ini"
fi
chmod -R 0777 "$out"
start_sway 1920x1080

as_user env FRAME_LOG="$out/frames" LD_PRELOAD="$WORK/frame_log.so" "$program" /s --settings-dir "$out/settings" &
pid=$!
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
sleep "$warmup"
n0=$(wc -l <"$out/frames")
c0=$(cpu_ticks "$pid"); s0=$(cpu_ticks "$SWAY_PID"); v0=$(field "$pid" voluntary_ctxt_switches)
sleep "$measure"
n1=$(wc -l <"$out/frames")
c1=$(cpu_ticks "$pid"); s1=$(cpu_ticks "$SWAY_PID"); v1=$(field "$pid" voluntary_ctxt_switches)
rss=$(field "$pid" VmHWM)
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v n="$((n1 - n0))" -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v v="$((v1 - v0))" -v hz="$hz" -v rss="$rss" \
    -v wall="$measure" 'BEGIN {
  printf "fps %.1f  cpu/frame %.2f ms  compositor/frame %.2f ms  wakeups/s %.0f  rss %d KiB\n",
    n / wall, c * 1000 / hz / n, s * 1000 / hz / n, v / wall, rss }'
