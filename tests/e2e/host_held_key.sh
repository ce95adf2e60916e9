#!/usr/bin/env bash
# Full screen started with keys down, as from a terminal's Return or a hotkey:
# neither the keys down at the start nor their autorepeats (Xvfb's begin after
# 660 ms) nor their releases end the display; a new press does, of another
# key or of one of them once it was up, with exit code 0.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool
start_xvfb 1024x768x24

# The sky left of the title card and above the frame-time meter.
SKY=(root 0 0 760 740)

# held_run "KEYS DOWN AT THE START" "KEYS RELEASED" "ENDING PRESS"
held_run() {
  local down=$1 up=$2 ending=$3 key n
  clear root
  for key in $down; do xdotool keydown "$key"; done
  "$LUMIVANTA" /s 2>"$WORK/err" &
  pid=$!
  n=$(wait_lit 50 12 "${SKY[@]}")
  still_running "$pid" "$down held at the start ended the display: $(cat "$WORK/err")"
  ((n >= 50)) || fail "only $n lit pixels in the sky after 12 s with $down held"
  # Well past the first autorepeat, with the keys still down.
  sleep 1.2
  still_running "$pid" "$down held for 1.2 s after the first frame ended the display"

  for key in $up; do
    xdotool keyup "$key"
    sleep 0.3
    still_running "$pid" "releasing $key ended the display"
  done

  xdotool key "$ending"
  wait_exit "$pid" 5
  ((STATUS == 0)) || fail "a new $ending gave exit code $STATUS: $(cat "$WORK/err")"
}

# Shift and a repeating key, let go, then another key.
held_run "shift Return" "Return shift" a
# A hotkey's keys; its letter pressed anew while Super is still down.
held_run "super l" "l" l
xdotool keyup super
echo "PASS"
