#!/usr/bin/env bash
# The harness of the tests under sway: outputs of the asked sizes and scales
# in a row, screenshots, an output added later, keys and the pointer reaching
# a window, exit codes passing through as_user, and nothing of the session
# left running afterwards.
source "$HOST_E2E_DIR/wayland_lib.sh"
need_pointer
need wtype
start_sway 640x480 1280x960@2

for row in "HEADLESS-1 640x480" "HEADLESS-2 1280x960"; do
  read -r output size <<<"$row"
  shot "$output" "$WORK/$output.png"
  [[ $(png_size "$WORK/$output.png") == "$size" ]] || fail "$output is $(png_size "$WORK/$output.png"), not $size"
  n=$(png_lit "$WORK/$output.png")
  ((n == 0)) || fail "$output shows $n lit pixels before anything runs"
done
[[ $(layout_extent) == "1280 480" ]] || fail "the layout is $(layout_extent), not 1280 480"

added=$(add_output 800x600@2)
[[ $added == HEADLESS-3 ]] || fail "the new output is called '$added'"
shot "$added" "$WORK/added.png"
[[ $(png_size "$WORK/added.png") == 800x600 ]] || fail "$added is $(png_size "$WORK/added.png")"
[[ $(layout_extent) == "1680 480" ]] || fail "with $added the layout is $(layout_extent)"

# What as_user runs is the program itself, with its own exit status.
for row in "0 true" "1 false" "3 sh -c exit\ 3"; do
  read -r want cmd <<<"$row"
  eval "as_user $cmd"
  status=$?
  ((status == want)) || fail "as_user $cmd gave $status, not $want"
done
as_user sleep 30 &
pid=$!
sleep 0.2
[[ $(ps -o comm= -p "$pid") == sleep ]] || fail "\$! of as_user is $(ps -o comm= -p "$pid"), not the program"
if ((EUID == 0)); then
  [[ $(ps -o user= -p "$pid") == "$LV_WAYLAND_USER" ]] || fail "as_user runs as $(ps -o user= -p "$pid")"
fi
kill -TERM "$pid"
wait_exit "$pid" 5
((STATUS == 143)) || fail "SIGTERM to as_user's program gave $STATUS, not 143"

# A window on HEADLESS-1 (focused at start) sees the outputs, keys and the
# pointer, first through devices made per command, then through one held.
watch_input "$WORK/input"
grep -qx "output scale 2" "$WORK/input" || fail "no output of scale 2 reached the window: $(cat "$WORK/input")"
pointer to 100 100
pointer move 40 -20
pointer click left
key a
hold_pointer
pointer move 5 0 1
pointer click right
pointer wheel 1
for want in "pointer enter 100 100" "pointer motion 140 80" "pointer button 272 pressed" \
  "keyboard key [0-9]+ pressed" "pointer motion 145 80" "pointer button 273 released" "pointer axis 0 15"; do
  wait_line "$WORK/input" "^$want\$" 5 || fail "'$want' did not reach the window: $(grep -v '^frame' "$WORK/input")"
done
wait_line "$WORK/input" "^frame 60$" 10 || fail "frame callbacks stopped: $(grep '^frame' "$WORK/input")"

# A modifier held from before a window maps is down at its keyboard enter,
# as a key (wtype numbers its keys from 1) and in the modifier mask.
kill "$WATCH_PID"
hold_modifier shift 1 a
watch_input "$WORK/held"
wait_exit "$HOLD_PID" 5
((STATUS == 0)) || fail "wtype holding shift gave $STATUS"
for want in "keyboard enter [0-9]+" "keyboard modifiers 1 0 0 0" "keyboard key [0-9]+ pressed" \
  "keyboard modifiers 0 0 0 0"; do
  grep -qxE "$want" "$WORK/held" || fail "no '$want' with shift held: $(grep '^keyboard' "$WORK/held")"
done

stop_session
pids=$(session_pids)
[[ -z "$pids" ]] || fail "left running: $(ps -o pid=,user=,args= -p "${pids//$'\n'/,}")"
echo "PASS"
