#!/usr/bin/env bash
# Full screen through XWayland: with only DISPLAY to go by, the X11 host
# draws a night sky on sway's output, stays up while sway maps and focuses
# its window, and ends with exit code 0 on a key.
source "$HOST_E2E_DIR/wayland_lib.sh"
need wtype
start_sway --xwayland 1280x720

# The sky left of the title card and above the frame-time meter.
SKY=(0 0 1000 690)

as_user env -u WAYLAND_DISPLAY "$LUMIVANTA" /s 2>"$WORK/err" &
pid=$!
n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/first.png" "${SKY[@]}")
still_running "$pid" "the display ended by itself: $(cat "$WORK/err")"
((n >= 50)) || fail "only $n lit pixels in the sky after 12 s"
((n < 1000 * 690 / 2)) || fail "$n lit pixels: the picture is not a night sky"

sleep 2
still_running "$pid" "the display ended by itself within 2 s: $(cat "$WORK/err")"
shot HEADLESS-1 "$WORK/later.png"
(($(png_differ "$WORK/first.png" "$WORK/later.png") > 0)) || fail "the picture stands still"

key a
wait_exit "$pid" 5
((STATUS == 0)) || fail "ending by a key gave exit code $STATUS: $(cat "$WORK/err")"
echo "PASS"
