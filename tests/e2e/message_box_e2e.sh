#!/usr/bin/env bash
# The program's own message boxes, with no zenity reachable (the program runs
# with an empty PATH) and no X core font in use:
#   1. SET on a read-only settings file shows the write failure's box; its text
#      area holds text; OK, Enter, Escape and the close button each answer it,
#      then the dialog ends with 0 and the file is as it was.
#   2. TERM, INT or HUP while a box is open ends the process at once by that
#      signal, and no window of it is left: neither the dialog's box nor a
#      display's set-up failure box (a window too large for the render
#      surface). The box has no process of its own.
#   3. At Xft.dpi 192 the dialog and its box are twice as large and clicks at
#      doubled coordinates hit the same widgets; --scale 1 gives the 1x size.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool xprop
start_xvfb 1024x768x24

settings=$WORK/settings
mkdir -p "$settings" "$WORK/empty"
dialog_name='Ver2\.1\.0 Option$'
box_name='^Orun_kel.s - Lumivanta Version2\.0$'

# find_window REGEX: the id of the visible window so named, or fails.
find_window() {
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
  [[ -n $id ]] || fail "no window named /$1/ appeared: $(cat "$WORK/err" 2>/dev/null)"
  echo "$id"
}

# no_window REGEX: fails when a window so named is still there after 2 s.
no_window() {
  local i
  for ((i = 0; i < 20; i++)); do
    [[ -z $(xdotool search --name "$1" 2>/dev/null) ]] && return 0
    sleep 0.1
  done
  fail "a window named /$1/ outlived its process"
}

# geometry ID: sets X Y WIDTH HEIGHT of the window.
geometry() {
  local SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# Window coordinates to the screen, for the window whose geometry was read last.
# Without --sync, which waits in vain when the pointer is there already; the
# server keeps the move and the click in order.
click_at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# children PID: how many processes PID has.
children() { grep -l "^PPid:[[:space:]]*$1\$" /proc/[0-9]*/status 2>/dev/null | wc -l; }

# start_dialog ARGS: the dialog on $settings; sets pid and dialog, and the
# dialog's geometry.
start_dialog() {
  env PATH="$WORK/empty" "$LUMIVANTA" --settings-dir "$settings" "$@" /c 2>"$WORK/err" &
  pid=$!
  dialog=$(find_window "$dialog_name")
  geometry "$dialog"
}

read_only_file() {
  chmod u+w "$settings/Q-LV2.ini" 2>/dev/null || true
  printf '%s\r\n' "Quality=1" "Reflect=1" >"$settings/Q-LV2.ini"
  chmod 0444 "$settings/Q-LV2.ini"
  cp "$settings/Q-LV2.ini" "$WORK/before"
}

# open_box SCALE: SET at the dialog's scale; sets box and the box's geometry,
# and checks that the box's text area holds text.
open_box() {
  local scale=$1 inked i
  click_at $((100 * scale)) $((185 * scale))
  box=$(find_window "$box_name")
  still_running "$pid" "the dialog ended before its box was answered: $(cat "$WORK/err")"
  geometry "$box"
  # The text area: everything above the button band (48 pixels at 1x). The
  # box paints just after it is mapped.
  for ((i = 0; i < 40; i++)); do
    inked=$("$PROBE" inked "$box" 0 0 "$WIDTH" $((HEIGHT - 48 * scale)))
    ((${inked#inked } >= 100 * scale * scale)) && return 0
    sleep 0.05
  done
  fail "the box's text area is blank ($inked)"
}

# 1. Every way to answer the box.
for answer in ok Return Escape close; do
  read_only_file
  start_dialog
  open_box 1
  ((WIDTH >= 240 && HEIGHT >= 80)) || fail "the box is only ${WIDTH}x${HEIGHT}"
  (($(children "$pid") == 0)) || fail "the box runs in a process of its own"
  [[ $answer == ok ]] && "$PROBE" shot "$box" 0 0 "$WIDTH" "$HEIGHT" "$WORK/box.png" >/dev/null
  case $answer in
    ok) click_at $((WIDTH - 52)) $((HEIGHT - 24)) ;;  # the middle of OK
    close) "$PROBE" close "$box" ;;
    *)
      xdotool windowfocus --sync "$box" 2>/dev/null || true
      xdotool key "$answer"
      ;;
  esac
  wait_exit "$pid" 5
  ((STATUS == 0)) || fail "the dialog ended with $STATUS after $answer: $(cat "$WORK/err")"
  no_window "$box_name"
  cmp -s "$WORK/before" "$settings/Q-LV2.ini" || fail "the read-only settings file changed ($answer)"
  grep -q . "$WORK/err" && fail "the box was not shown in a window ($answer): $(cat "$WORK/err")"
done
[[ -n ${MESSAGE_BOX_SHOT:-} ]] && cp "$WORK/box.png" "$MESSAGE_BOX_SHOT"

# 2. Signals while a box is open: the dialog's, and a display's set-up failure.
for sig in TERM INT HUP; do
  read_only_file
  start_dialog
  open_box 1
  kill -s "$sig" "$pid"
  wait_exit "$pid" 1
  ((STATUS == 128 + $(kill -l "$sig"))) || fail "SIG$sig during the box: status $STATUS, not the signal"
  no_window "$box_name"
done

coproc HUGE_WINDOW { "$PROBE" window 9000x8000; }
read -r -t 10 huge <&"${HUGE_WINDOW[0]}" || fail "the test window did not appear"
for end in ok TERM; do
  env PATH="$WORK/empty" "$LUMIVANTA" --window-id "$huge" 2>"$WORK/err" &
  pid=$!
  box=$(find_window '^Q-LV2$')
  geometry "$box"
  (($(children "$pid") == 0)) || fail "the set-up failure box runs in a process of its own"
  if [[ $end == ok ]]; then
    click_at $((WIDTH - 52)) $((HEIGHT - 24))
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "the display ended with $STATUS after its set-up failure box"
  else
    kill -s TERM "$pid"
    wait_exit "$pid" 1
    ((STATUS == 143)) || fail "SIGTERM during the set-up failure box: status $STATUS"
  fi
  no_window '^Q-LV2$'
done

# 3. High DPI: twice the size, the same widgets at doubled coordinates. Odd
# coordinates land in the same dialog pixel as the even ones before them.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192" ||
  fail "cannot set Xft.dpi"
rm -f "$settings/Q-LV2.ini"
start_dialog
((WIDTH == 690 && HEIGHT == 412)) || fail "at 192 dpi the dialog is ${WIDTH}x${HEIGHT}, not 690x412"
click_at 381 25    # Quality's track at x 190: 3
click_at 500 268   # Reflect: off
click_at 201 370   # SET
wait_exit "$pid" 5
((STATUS == 0)) || fail "the scaled dialog ended with $STATUS: $(cat "$WORK/err")"
grep -q '^Quality=3' "$settings/Q-LV2.ini" && grep -q '^Reflect=0' "$settings/Q-LV2.ini" ||
  fail "clicks on the scaled dialog hit other widgets: $(tr '\r\n' '  ' <"$settings/Q-LV2.ini")"

read_only_file
start_dialog
open_box 2
((WIDTH % 2 == 0 && HEIGHT % 2 == 0 && WIDTH >= 480)) || fail "the box at 192 dpi is ${WIDTH}x${HEIGHT}"
click_at $((WIDTH - 104)) $((HEIGHT - 48))
wait_exit "$pid" 5
((STATUS == 0)) || fail "the scaled box's OK did not end the dialog"

start_dialog --scale 1
((WIDTH == 345 && HEIGHT == 206)) || fail "--scale 1 gives ${WIDTH}x${HEIGHT}, not 345x206"
kill "$pid"
wait_exit "$pid" 2

echo "message boxes: answered four ways, ended by signals with no window left; the dialog scales at 192 dpi"
