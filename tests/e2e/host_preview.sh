#!/usr/bin/env bash
# Preview inside a window the test owns: the display draws inside it (and
# nowhere else), follows a resize at the new size, and ends with exit code 0
# when the window is destroyed.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 1024x768x24

coproc PROBE_WINDOW { "$PROBE" window 320x240; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"
command() {
  echo "$1" >&"${PROBE_WINDOW[1]}"
  read -r -t 10 reply <&"${PROBE_WINDOW[0]}" || fail "the test window did not do '$1'"
}

"$LUMIVANTA" /p "$window" 2>"$WORK/err" &
pid=$!
n=$(wait_lit 500 12 "$window" 0 0 320 240 "$WORK/preview.png")
still_running "$pid" "the preview ended by itself: $(cat "$WORK/err")"
((n >= 500)) || fail "only $n lit pixels in the preview window"
# The window sits at (10, 10); nothing may be drawn right of or below it.
((n = $(lit root 340 0 684 768) + $(lit root 0 260 340 508), n == 0)) || fail "$n pixels drawn outside the window"

# Wider: the title card at the top right moves with the right edge.
command "resize 480x240"
clear "$window"
n=$(wait_lit 500 12 "$window" 330 0 150 100 "$WORK/resized.png")
((n >= 500)) || fail "after a resize only $n lit pixels in the new part of the window"
still_running "$pid" "a resize ended the preview"

command "destroy"
wait_exit "$pid" 5
((STATUS == 0)) || fail "the preview ended with $STATUS when its window went away: $(cat "$WORK/err")"
echo "PASS"
