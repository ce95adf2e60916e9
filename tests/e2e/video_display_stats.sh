#!/usr/bin/env bash
# --stats in a display mode: after the run, ended by SIGTERM like any
# screen-saver run, one summary of compose and present times on standard
# error, counting the frames drawn.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 640x480x24

"$LUMIVANTA" --window 320x240 --stats --threads 1 2>"$WORK/err" &
pid=$!
sleep 1.5
still_running "$pid" "the window ended by itself: $(cat "$WORK/err")"
kill -TERM "$pid"
wait_exit "$pid" 3
((STATUS == 128 + 15)) || fail "SIGTERM gave status $STATUS: $(cat "$WORK/err")"
grep -qE "^lumivanta: frame times of [0-9]+ frames, 1 drawing thread$" "$WORK/err" || fail "no heading: $(cat "$WORK/err")"
frames=$(sed -n 's/^lumivanta: frame times of \([0-9]*\) frames.*/\1/p' "$WORK/err")
((frames >= 10)) || fail "only $frames frames counted in 1.5 s"
for row in compose present; do
  grep -qE "^  $row +$frames( +[0-9]+\.[0-9]{2}){5}$" "$WORK/err" || fail "no $row line: $(cat "$WORK/err")"
done
echo "PASS"
