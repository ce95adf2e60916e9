#!/usr/bin/env bash
# A 16-bit screen: the picture reaches a preview window and the full screen
# through the converting path of presentation.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 640x480x16

coproc PROBE_WINDOW { "$PROBE" window 320x240; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"

"$LUMIVANTA" /p "$window" 2>"$WORK/err" &
pid=$!
n=$(wait_lit 500 12 "$window" 0 0 320 240 "$WORK/preview16.png")
((n >= 500)) || fail "only $n lit pixels in a 16-bit preview: $(cat "$WORK/err")"
kill -TERM "$pid"
wait_exit "$pid" 2

clear root
"$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
n=$(wait_lit 500 12 root 0 0 640 480 "$WORK/full16.png")
((n >= 500)) || fail "only $n lit pixels in a 16-bit full screen: $(cat "$WORK/err")"
kill -TERM "$pid"
wait_exit "$pid" 2
((STATUS == 128 + 15)) || fail "SIGTERM gave status $STATUS"
echo "PASS"
