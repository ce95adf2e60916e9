#!/usr/bin/env bash
# The settings dialog and the program's own message boxes on Wayland, through
# SDL's wayland driver, under sway's headless back end with no X server:
#   1. the dialog floats at its size, on an output of scale 1 and of scale 2,
#      with --scale 2, and beside an X display at 192 dpi, whose Xft.dpi does
#      not count there; the output shows its picture and nothing else; Escape
#      or Enter ends it with 0 and the settings file is as it was.
#   2. clicks hit the widgets under the pointer at output scales 1 and 2.
#   3. SET on a read-only settings file shows the write failure's box in a
#      window of its own size; Enter answers it and the dialog ends with 0;
#      TERM while it is open ends the process by that signal at once.
#   4. Without a display to reach, standard error names what to set.
# WAYLAND_DIALOG_SHOTS=DIR keeps the screenshots there.
source "$HOST_E2E_DIR/wayland_lib.sh"
need_pointer
need wtype swaybg
start_sway 1024x768 1600x1200@2

settings=$WORK/settings
mkdir -p "$settings"
chmod 0777 "$settings"
dialog_name="Orun_kel's Lumivanta Ver2.1.0 Option"
box_name="Orun_kel's - Lumivanta Version2.0"

# Where each output lies in the layout (logical pixels) and its scale.
declare -A left=([HEADLESS-1]=0 [HEADLESS-2]=1024) scale=([HEADLESS-1]=1 [HEADLESS-2]=2)

# window_of NAME PID: "X Y W H TYPE" of PID's window so named, from sway's
# tree as swaymsg prints it, one key a line: a window's type, rect and name
# come before its pid, and a window holds no other node.
window_of() {
  (as_user swaymsg -t get_tree) | awk -v name="$1" -v pid="$2" '
    /^ *"type": / { type = $2; gsub(/[",]/, "", type) }
    /^ *"rect": \{/ { inrect = 1; n = 0; next }
    inrect && /\}/ { inrect = 0 }
    inrect { v = $2; sub(/,$/, "", v); rect[++n] = v }
    /^ *"name": / { seen = $0; sub(/^ *"name": "/, "", seen); sub(/",?$/, "", seen) }
    /^ *"pid": / && $2 + 0 == pid && seen == name {
      print rect[1], rect[2], rect[3], rect[4], type
      exit
    }'
}

# find_window NAME PID: waits for PID's window so named; sets X Y W H (its
# content in layout pixels; no borders here) and KIND (floating_con or con).
find_window() {
  local i found
  for ((i = 0; i < 100; i++)); do
    found=$(window_of "$1" "$2")
    [[ -n $found ]] && break
    still_running "$2" "the program ended before its window \"$1\" appeared: $(cat "$WORK/err")"
    sleep 0.1
  done
  [[ -n $found ]] || fail "no window \"$1\" appeared: $(cat "$WORK/err")"
  read -r X Y W H KIND <<<"$found"
}

# no_window_of PID: fails when a window of PID is still there after 2 s.
no_window_of() {
  local i
  for ((i = 0; i < 20; i++)); do
    (as_user swaymsg -t get_tree) | grep -q "^ *\"pid\": $1,\?\$" || return 0
    sleep 0.1
  done
  fail "a window of process $1 outlived it"
}

# check_picture OUTPUT WHAT FILE [alone]: the window found last is on OUTPUT
# and shows its picture there: at least 80% of its area lit (the dialog's and
# the box's grounds are light), so it is not cut short; alone: nothing is lit
# outside it either (no other window, no pointer), so it is neither larger
# nor shown twice.
check_picture() {
  local output=$1 what=$2 file=$3 s=${scale[$1]} px py pw ph inside all
  px=$(((X - ${left[$1]}) * s)) py=$((Y * s)) pw=$((W * s)) ph=$((H * s))
  inside=$(wait_shot_lit $((pw * ph * 8 / 10)) 5 "$output" "$file" "$px" "$py" "$pw" "$ph")
  ((inside >= pw * ph * 8 / 10)) || fail "$what shows $inside lit pixels of ${pw}x${ph} on $output"
  if [[ ${4:-} == alone ]]; then
    all=$(png_lit "$file")
    ((all == inside)) || fail "$what: $((all - inside)) lit pixels on $output lie outside its ${pw}x${ph}"
  fi
  [[ -n ${WAYLAND_DIALOG_SHOTS:-} ]] && cp "$file" "$WAYLAND_DIALOG_SHOTS/"
  return 0
}

writable_file() {
  chmod u+w "$settings/Q-LV2.ini" 2>/dev/null || true
  printf '%s\r\n' "Quality=1" "Reflect=1" >"$settings/Q-LV2.ini"
  chmod 0666 "$settings/Q-LV2.ini"
  cp "$settings/Q-LV2.ini" "$WORK/before"
}

read_only_file() {
  writable_file
  chmod 0444 "$settings/Q-LV2.ini"
}

# start_dialog OUTPUT ARGS...: the dialog on OUTPUT; sets pid and its window.
start_dialog() {
  local output=$1
  shift
  sway_cmd focus output "$output"
  as_user env PATH=/nonexistent "$LUMIVANTA" --settings-dir "$settings" "$@" /c 2>"$WORK/err" &
  pid=$!
  find_window "$dialog_name" "$pid"
  [[ $KIND == floating_con ]] || fail "the dialog is tiled ($*)"
}

# 1. The dialog's size and picture, and the keys that end it.
while read -r output size end display args; do
  [[ -z $output || $output == '#' ]] && continue
  [[ $args == - ]] && args=
  if [[ $display == x192 ]]; then
    command -v Xvfb >/dev/null && command -v xprop >/dev/null || {
      echo "no Xvfb or xprop: the case beside an X display is left out"
      continue
    }
    [[ -n $XVFB_PID ]] || {
      start_xvfb 640x480x24
      export XDG_RUNTIME_DIR=$RUN
      xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192" || fail "cannot set Xft.dpi"
      # The session's user reaches it, so an X11 dialog there would be 2x.
      as_user xprop -root RESOURCE_MANAGER | grep -q 192 || fail "the session's user does not reach $DISPLAY"
    }
  fi
  writable_file
  # shellcheck disable=SC2086
  start_dialog "$output" $args
  [[ "${W}x$H" == "$size" ]] || fail "the dialog ($args) on $output is ${W}x$H, not $size"
  shots=$((${shots:-0} + 1))
  check_picture "$output" "the dialog ($args)" "$WORK/dialog-$shots.png" alone
  key "$end"
  wait_exit "$pid" 5
  ((STATUS == 0)) || fail "the dialog ($args) ended with $STATUS after $end: $(cat "$WORK/err")"
  cmp -s "$WORK/before" "$settings/Q-LV2.ini" || fail "$end changed the settings file"
  grep -q . "$WORK/err" && fail "the dialog ($args) wrote to standard error: $(cat "$WORK/err")"
  unset DISPLAY
done <<'EOF'
# output   logical  key     display  arguments
HEADLESS-1 345x206  Escape  -        -
HEADLESS-2 345x206  Return  -        -
HEADLESS-1 690x412  Escape  -        --scale 2
HEADLESS-2 345x206  Escape  -        --backend wayland
HEADLESS-1 345x206  Return  x192     -
EOF

# 2. The pointer, which comes only now: sway draws it on the output from then
# on. Its positions are in the window's units at any output scale: a click
# on Quality's track at x 190 gives 3, and SET writes it.
hold_pointer
for output in HEADLESS-1 HEADLESS-2; do
  writable_file
  start_dialog "$output"
  # Placed once it is drawn there: sway keeps a new window's place to itself
  # until the window has answered its first configure.
  check_picture "$output" "the dialog" "$WORK/dialog.png"
  pointer to $((X + 190)) $((Y + 12))
  pointer click
  pointer to $((X + 100)) $((Y + 185))  # SET
  pointer click
  wait_exit "$pid" 5
  ((STATUS == 0)) || fail "the dialog on $output ended with $STATUS after SET: $(cat "$WORK/err")"
  grep -q '^Quality=3' "$settings/Q-LV2.ini" ||
    fail "clicks on the dialog on $output hit other widgets: $(tr '\r\n' '  ' <"$settings/Q-LV2.ini")"
done

# 3. The write failure's box, answered and cut short by a signal.
for answer in "Return HEADLESS-2" "TERM HEADLESS-1"; do
  read -r end output <<<"$answer"
  read_only_file
  start_dialog "$output"
  check_picture "$output" "the dialog" "$WORK/dialog.png"
  pointer to $((X + 100)) $((Y + 185))  # SET
  pointer click
  find_window "$box_name" "$pid"
  [[ $KIND == floating_con ]] || fail "the box is tiled"
  ((W >= 240 && H >= 80 && W < 800 && H < 600)) || fail "the box on $output is ${W}x$H"
  # It stands over the dialog: most of its area must change.
  area=$((W * H * ${scale[$output]} * ${scale[$output]}))
  for ((i = 0; i < 20; i++)); do
    shot "$output" "$WORK/box-$output.png"
    changed=$(png_differ "$WORK/dialog.png" "$WORK/box-$output.png")
    ((changed >= area * 6 / 10)) && break
    sleep 0.25
  done
  ((changed >= area * 6 / 10)) || fail "the ${W}x$H box changed only $changed pixels of $output"
  [[ -n ${WAYLAND_DIALOG_SHOTS:-} ]] && cp "$WORK/box-$output.png" "$WAYLAND_DIALOG_SHOTS/"
  if [[ $end == TERM ]]; then
    kill -s TERM "$pid"
    wait_exit "$pid" 1
    ((STATUS == 143)) || fail "SIGTERM during the box: status $STATUS, not the signal"
  else
    key "$end"
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "the dialog ended with $STATUS after the box: $(cat "$WORK/err")"
    grep -q . "$WORK/err" && fail "the box was not shown in a window: $(cat "$WORK/err")"
  fi
  no_window_of "$pid"
  cmp -s "$WORK/before" "$settings/Q-LV2.ini" || fail "the read-only settings file changed ($end)"
done

# 4. No display to reach. An empty runtime directory holds no compositor,
# libwayland's default "wayland-0" included.
mkdir -m 0755 "$WORK/no-run"
while IFS='|' read -r vars args message; do
  [[ -z $vars ]] && continue
  [[ $vars == - ]] && vars=
  # shellcheck disable=SC2086
  as_user env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/no-run" $vars "$LUMIVANTA" --settings-dir "$settings" \
    $args /c 2>"$WORK/err"
  status=$?
  ((status == 1)) || fail "[$vars $args] ended with $status, not 1: $(cat "$WORK/err")"
  grep -qF -- "$message" "$WORK/err" || fail "[$vars $args] does not say '$message': $(cat "$WORK/err")"
done <<'EOF'
-||is DISPLAY set?
-|--backend wayland|cannot connect to the Wayland compositor "wayland-0" (WAYLAND_DISPLAY is not set)
WAYLAND_DISPLAY=wayland-9||cannot connect to the Wayland compositor "wayland-9"
DISPLAY=:1000 WAYLAND_DISPLAY=wayland-9||cannot connect to the Wayland compositor "wayland-9"
EOF

echo "wayland dialog: floats at its size at scales 1 and 2, ends by keys; its box answers Enter and TERM; no display is named"
