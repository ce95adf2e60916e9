#!/usr/bin/env bash
# Full screen on an X screen of two monitors side by side (Xephyr with
# Xinerama): one window and one scene cover both, the title card sits at the
# right end of the whole screen, other names of the same display only raise
# it, a key ends it, and the lock of a display that was killed, stopped or
# hangs in its set-up does not keep the next one away.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool Xephyr
start_xvfb 1400x560x24

# Xephyr on the Xvfb, its root white so that any part
# not covered shows up as lit.
rm -f "$WORK/xephyr"
Xephyr -displayfd 4 -wr +xinerama -screen 640x480 -screen 640x480 -nolisten tcp -noreset \
  4>"$WORK/xephyr" 2>"$WORK/xephyr.log" &
XEPHYR_PID=$!
for ((i = 0; i < 100; i++)); do
  [[ -s "$WORK/xephyr" ]] && break
  kill -0 "$XEPHYR_PID" 2>/dev/null || fail "Xephyr did not start: $(cat "$WORK/xephyr.log")"
  sleep 0.1
done
[[ -s "$WORK/xephyr" ]] || fail "Xephyr gave no display number"
N=$(head -n1 "$WORK/xephyr")
export DISPLAY=":$N"
size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
[[ $size == 1280x480 ]] || skip "Xephyr made a $size screen, not two monitors of 640x480"

# Below the title card, above the meter, in each monitor.
LEFT=(root 20 140 600 300)
RIGHT=(root 660 140 600 300)
CARD=(root 1040 10 200 100)  # the right end of the whole screen
AREA=$((600 * 300))

# covered PID: waits until both monitors show the dark sky.
covered() {
  local pid=$1 i l r
  for ((i = 0; i < 40; i++)); do
    l=$(lit "${LEFT[@]}" "$WORK/left.png")
    r=$(lit "${RIGHT[@]}" "$WORK/right.png")
    ((l < AREA / 20 && r < AREA / 20)) && return 0
    still_running "$pid" "the display ended by itself: $(cat "$WORK/err")"
    sleep 0.25
  done
  fail "not covered after 10 s: $l lit pixels on the left monitor, $r on the right (of $AREA)"
}

l=$(lit "${LEFT[@]}")
r=$(lit "${RIGHT[@]}")
((l > AREA / 4 && r > AREA / 4)) || skip "the root is not lit ($l, $r): cannot tell covered from not"

"$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
covered "$pid"
card=$(lit "${CARD[@]}" "$WORK/card.png")
((card > 200 * 100 / 2)) || fail "no title card at the right end of the screen ($card lit pixels)"

for name in ":$N.0" "unix:$N"; do
  DISPLAY=$name "$LUMIVANTA" /s 2>"$WORK/err2" </dev/null &
  second=$!
  wait_exit "$second" 5
  ((STATUS == 0)) || fail "a second full screen on $name gave $STATUS: $(cat "$WORK/err2")"
  still_running "$pid" "the second start on $name ended the first display"
done

xdotool key a
wait_exit "$pid" 5
((STATUS == 0)) || fail "a key press gave exit code $STATUS: $(cat "$WORK/err")"

# A killed display, then a stopped one: the next start runs all the same.
"$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
covered "$pid"
kill -KILL "$pid"
wait "$pid" 2>/dev/null

"$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
covered "$pid"
kill -STOP "$pid"
stopped=$pid

"$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
sleep 2
alive=no
kill -0 "$pid" 2>/dev/null && alive=yes
[[ $alive == yes ]] && xdotool key a
# The stopped display goes before anything can fail: it would not end on
# the cleanup's SIGTERM.
kill -KILL "$stopped"
kill -CONT "$stopped"
wait "$stopped" 2>/dev/null
[[ $alive == yes ]] || fail "a stopped display kept the next one away: $(cat "$WORK/err")"
wait_exit "$pid" 5
((STATUS == 0)) || fail "ending the display that replaced a stopped one gave $STATUS: $(cat "$WORK/err")"

# A display whose settings file is a FIFO may hang in its set-up: a later
# start (with other settings) shows a display all the same, its own or the
# first one's.
mkdir -p "$WORK/fifo"
mkfifo "$WORK/fifo/Q-LV2.ini"
"$LUMIVANTA" --settings-dir "$WORK/fifo" /s 2>"$WORK/err" &
first=$!
sleep 1
"$LUMIVANTA" /s 2>"$WORK/err2" &
pid=$!
card=$(wait_lit $((200 * 100 / 2)) 8 "${CARD[@]}" "$WORK/card2.png")
# A start blocked on the FIFO may not end on SIGTERM: end both for sure
# before anything can fail.
kill -KILL "$first" "$pid" 2>/dev/null
wait "$first" "$pid" 2>/dev/null
((card > 200 * 100 / 2)) || fail "no display shows after a start with a FIFO as settings file: $(cat "$WORK/err2")"
kill "$XEPHYR_PID"
wait "$XEPHYR_PID" 2>/dev/null
echo "PASS"
