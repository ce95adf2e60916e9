#!/usr/bin/env bash
# --device gl in the display windows: a foreign window (/p), --root and a
# desktop window show the scene through the window's own EGL surface, and
# end cleanly on SIGTERM or a key. A visual EGL has no config for (16 bits)
# gets the frames read back and shown as the software device's are.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool
start_xvfb 1024x768x24

coproc PROBE_WINDOW { "$PROBE" window 480x360; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"

# Fails unless $WORK/err names the GL device presenting into the window.
into_window() {
  grep -q "^device: gl (.*, into the window)" "$WORK/err" || {
    grep -q "the GL device cannot be made" "$WORK/err" && skip "no GL here: $(cat "$WORK/err")"
    fail "$1: not drawn by GL into the window: $(cat "$WORK/err")"
  }
}

# environment | arguments | where the picture must appear
cases=(
  "|/p $window|$window 0 0 480 360"
  "XSCREENSAVER_WINDOW=$window|--root|$window 0 0 480 360"
  "|--root|root 600 0 424 768"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r environment args area <<<"$entry"
  clear root "$window"
  # shellcheck disable=SC2086
  env $environment "$LUMIVANTA" $args --device gl --stats 2>"$WORK/err" &
  pid=$!
  # shellcheck disable=SC2086
  n=$(wait_lit 500 20 $area)
  still_running "$pid" "'$args' ended by itself: $(cat "$WORK/err")"
  grep -q 'libEGL' "/proc/$pid/maps" || fail "'$args' has no libEGL loaded"
  kill -TERM "$pid"
  wait_exit "$pid" 5
  ((STATUS == 143)) || fail "'$args' ended by SIGTERM with status $STATUS"
  into_window "$args"
  ((n >= 500)) || fail "'$args': only $n lit pixels in $area"
done

# A desktop window of our own ends on q.
clear root
"$LUMIVANTA" --window 320x240 --device gl --stats 2>"$WORK/err" &
pid=$!
id=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
[[ -n "$id" ]] || fail "the desktop window did not appear: $(cat "$WORK/err")"
n=$(wait_lit 500 20 "$id" 0 0 320 240)
xdotool key --window "$id" q
wait_exit "$pid" 5
((STATUS == 0)) || fail "q gave status $STATUS: $(cat "$WORK/err")"
into_window "--window"
((n >= 500)) || fail "--window: only $n lit pixels"

kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
start_xvfb 1024x768x16
coproc PROBE16 { "$PROBE" window 480x360; }
read -r -t 10 window16 <&"${PROBE16[0]}" || fail "the 16-bit test window did not appear"
"$LUMIVANTA" /p "$window16" --device gl --stats 2>"$WORK/err" &
pid=$!
n=$(wait_lit 500 20 "$window16" 0 0 480 360)
kill -TERM "$pid"
wait_exit "$pid" 5
((STATUS == 143)) || fail "16 bits: SIGTERM gave status $STATUS"
grep -q "^device: gl (.*, read back)" "$WORK/err" || fail "16 bits: not read back: $(cat "$WORK/err")"
((n >= 500)) || fail "16 bits: only $n lit pixels"
echo "PASS"
