#!/usr/bin/env bash
# Full screen: fireworks appear, moving the mouse does not end the display, a
# second start only raises it, and a key press or a mouse button ends it
# with exit code 0.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool
start_xvfb 1024x768x24

# The sky left of the title card and above the frame-time meter.
SKY=(root 0 0 760 740)

for ending in "key a" "click 1"; do
  clear root
  "$LUMIVANTA" /s 2>"$WORK/err" &
  pid=$!
  n=$(wait_lit 50 12 "${SKY[@]}" "$WORK/fullscreen.png")
  still_running "$pid" "the display ended by itself: $(cat "$WORK/err")"
  ((n >= 50)) || fail "only $n lit pixels in the sky after 12 s"
  ((n < 760 * 740 / 2)) || fail "$n lit pixels: the picture is not a night sky"

  if [[ $ending == "key a" ]]; then
    for xy in "10 10" "500 400" "900 700" "20 700"; do
      # shellcheck disable=SC2086
      xdotool mousemove $xy
      sleep 0.1
    done
    sleep 0.5
    still_running "$pid" "moving the mouse ended the display"

    status=0
    "$LUMIVANTA" /s 2>"$WORK/err2" </dev/null &
    second=$!
    wait_exit "$second" 5
    ((STATUS == 0)) || fail "a second full screen gave $STATUS: $(cat "$WORK/err2")"
    still_running "$pid" "the second start ended the first display"
  fi

  # shellcheck disable=SC2086
  xdotool $ending
  wait_exit "$pid" 5
  ((STATUS == 0)) || fail "ending by '$ending' gave exit code $STATUS: $(cat "$WORK/err")"
done
echo "PASS"
