#!/usr/bin/env bash
# --fps in a display: the frame-rate line appears bottom left, and the same
# run without it leaves that corner dark.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 1024x768x24

coproc PROBE_WINDOW { "$PROBE" window 400x300; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"
mkdir -p "$WORK/empty"

# The line's place: left, above the frame-time meter's bottom 20 rows.
corner=("$window" 40 262 160 18)

"$LUMIVANTA" --window-id "$window" --settings-dir "$WORK/empty" 2>"$WORK/err" &
pid=$!
wait_lit 500 12 "$window" 0 0 400 300 >/dev/null
# Sparks and shells pass through that corner now and then; a line drawn there
# stays, so the fewest lit pixels over a few looks is what counts.
plain=100000
for _ in 1 2 3 4 5 6; do
  sleep 0.4
  n=$(lit "${corner[@]}" "$WORK/plain.png")
  ((n < plain)) && plain=$n
done
kill -TERM "$pid"; wait_exit "$pid" 5

clear "$window"
"$LUMIVANTA" --window-id "$window" --settings-dir "$WORK/empty" --fps 2>"$WORK/err" &
pid=$!
# The first reading comes after a second; the line is there from the start.
n=$(wait_lit 80 12 "${corner[@]}" "$WORK/fps.png")
still_running "$pid" "the display with --fps ended by itself: $(cat "$WORK/err")"
((plain < 20)) || fail "without --fps $plain pixels lit where the line goes"
((n >= 80)) || fail "with --fps only $n pixels lit bottom left"
kill -TERM "$pid"; wait_exit "$pid" 5
echo "PASS ($plain lit without, $n with --fps)"
