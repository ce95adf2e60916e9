#!/usr/bin/env bash
# Drives the settings dialog in a private Xvfb server with xdotool:
#   1. a bar track, an arrow, a toggle and SET: the file holds exactly the new values;
#   2. changes, then Escape: the file is left as it was;
#   3. changes, then Enter: the same.
# Usage: dialog_e2e.sh PROGRAM. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail

prog=${1:?usage: dialog_e2e.sh PROGRAM}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh --test installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
dialog_pid=
cleanup() {
  [[ -n $dialog_pid ]] && kill "$dialog_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A server of our own: -displayfd picks a free display number, so tests can
# run in parallel.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb gave no display number"
export DISPLAY=:$(head -n1 "$work/display")

settings=$work/settings
mkdir -p "$settings"
caption="Orun_kel's Lumivanta Ver2.1.0 Option"

origin_x=0
origin_y=0
window=
start_dialog() {
  "$prog" --settings-dir "$settings" /c >"$work/out.log" 2>&1 &
  dialog_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -n1 || true)
  [[ -n $window ]] || fail "no dialog window appeared: $(cat "$work/out.log")"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  origin_x=$X
  origin_y=$Y
}

# Client coordinates to the screen.
click() { xdotool mousemove --sync $((origin_x + $1)) $((origin_y + $2)) click 1; }

expect_exit_zero() {
  local status=0
  for _ in $(seq 100); do
    kill -0 "$dialog_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$dialog_pid" 2>/dev/null && fail "the dialog did not end ($1)"
  wait "$dialog_pid" || status=$?
  dialog_pid=
  [[ $status -eq 0 ]] || fail "exit status $status after $1: $(cat "$work/out.log")"
}

# 1. Quality's track at x 190 (3), StartTime's right arrow (31), Reflect off, SET.
start_dialog
click 190 12
click 245 72
click 250 134
click 100 185
expect_exit_zero SET
printf '%s\r\n' \
  "//Orun_kel's - Lumivanta Version 2.1.0 Option Datafile" \
  "///////////////////////////////////////////////////" \
  "Quality=3" "LightPower=2" "LightRange=2" "StartTime=31" "FrameRate=0" \
  "AfterImage=0" "WaterDraw=1" "Reflect=0" "Flash=0" "" \
  "//FrameRate (0 1/30Sec (1 1/15Sec (2 1/10Sec" \
  "//Default:2,2,2,30,0,0,1,1,0" >"$work/expected"
cmp "$work/expected" "$settings/Q-LV2.ini" || fail "the written file differs from the expected bytes"
cp "$settings/Q-LV2.ini" "$work/saved"

# 2 and 3. Changes, then a key that discards them.
for key in Escape Return; do
  start_dialog
  click 120 12    # Quality 0
  click 104 30    # LightPower down
  click 120 160   # Flash on
  click 250 134   # Reflect on
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$key"
  expect_exit_zero "$key"
  cmp "$work/saved" "$settings/Q-LV2.ini" || fail "$key changed the settings file"
done

echo "dialog end-to-end: SET wrote the expected bytes; Escape and Enter left the file alone"
