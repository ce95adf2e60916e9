#!/usr/bin/env bash
# The xscreensaver and xsecurelock way: --root draws into $XSCREENSAVER_WINDOW
# (or the root window), --window-id wins over --root, --background draws into
# the root window itself, and SIGTERM, SIGHUP and
# SIGINT end the run promptly by that signal; a lost X connection ends it
# quietly.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 1024x768x24

coproc PROBE_WINDOW { "$PROBE" window 480x360; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"
hex=$(printf '0x%x' "$window")

# environment | arguments | where the picture must appear | signal that ends it
cases=(
  "XSCREENSAVER_WINDOW=$hex|--root|$window 0 0 480 360|TERM"
  "XSCREENSAVER_WINDOW=$window|-root|$window 0 0 480 360|HUP"
  "XSCREENSAVER_WINDOW=0x7fffff01|--root|root 600 0 424 768|TERM"
  "|--root --window-id $window|$window 0 0 480 360|TERM"
  "|-window-id $hex -root|$window 0 0 480 360|INT"
  # A background is the root window's own, whatever the saver's window is.
  "XSCREENSAVER_WINDOW=$hex|--background|root 600 0 424 768|TERM"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r environment args area sig <<<"$entry"
  clear root "$window"
  # shellcheck disable=SC2086
  env $environment "$LUMIVANTA" $args 2>"$WORK/err" &
  pid=$!
  # shellcheck disable=SC2086
  n=$(wait_lit 500 12 $area "$WORK/root.png")
  still_running "$pid" "'$environment $args' ended by itself: $(cat "$WORK/err")"
  ((n >= 500)) || fail "'$environment $args': only $n lit pixels in $area"
  kill -s "$sig" "$pid"
  wait_exit "$pid" 2
  ((STATUS == 128 + $(kill -l "$sig"))) || fail "'$environment $args' ended by SIG$sig with status $STATUS, not by the signal"
done

# SIGUSR1 restarts the display; it goes on drawing.
clear "$window"
"$LUMIVANTA" --window-id "$window" 2>"$WORK/err" &
pid=$!
wait_lit 500 12 "$window" 0 0 480 360 >/dev/null
kill -USR1 "$pid"
sleep 0.5
still_running "$pid" "SIGUSR1 ended the display: $(cat "$WORK/err")"
clear "$window"
n=$(wait_lit 500 12 "$window" 0 0 480 360)
((n >= 500)) || fail "after SIGUSR1 only $n lit pixels"
kill -TERM "$pid"
wait_exit "$pid" 2
((STATUS == 128 + 15)) || fail "SIGTERM after SIGUSR1 gave status $STATUS"

# The X server going away ends the display quietly, with exit code 0.
clear root
"$LUMIVANTA" --root 2>"$WORK/err" &
pid=$!
wait_lit 500 12 root 600 0 424 768 >/dev/null
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
wait_exit "$pid" 3
((STATUS == 0)) || fail "a lost X connection gave status $STATUS"
[[ ! -s "$WORK/err" ]] || fail "a lost X connection was not quiet: $(cat "$WORK/err")"
echo "PASS"
