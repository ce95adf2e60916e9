#!/usr/bin/env bash
# Something other than a regular file as Q-LV2.ini (a FIFO, links to endless
# devices, a directory) counts as no file: every mode starts at once with the
# start values, leaves it as it was, and SIGTERM ends the display promptly.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool
start_xvfb 1024x768x24
dir="$XDG_CONFIG_HOME/lumivanta"

# make_special KIND: puts a KIND where the settings file belongs.
make_special() {
  rm -rf "$dir"
  mkdir -p "$dir"
  case $1 in
    fifo) mkfifo "$dir/Q-LV2.ini" ;;
    zero) ln -s /dev/zero "$dir/Q-LV2.ini" ;;
    urandom) ln -s /dev/urandom "$dir/Q-LV2.ini" ;;
    directory) mkdir "$dir/Q-LV2.ini" ;;
  esac
}

unchanged() {
  case $1 in
    fifo) [[ -p "$dir/Q-LV2.ini" ]] ;;
    zero) [[ $(readlink "$dir/Q-LV2.ini") == /dev/zero ]] ;;
    urandom) [[ $(readlink "$dir/Q-LV2.ini") == /dev/urandom ]] ;;
    directory) [[ -d "$dir/Q-LV2.ini" && ! -L "$dir/Q-LV2.ini" ]] ;;
  esac || fail "$2 changed the $1"
}

for kind in fifo zero urandom directory; do
  # Headless: the frames are written and the run ends by itself.
  make_special "$kind"
  "$LUMIVANTA" --render 3 --size 64x48 --png "$WORK/png" 2>"$WORK/err" &
  pid=$!
  wait_exit "$pid" 20
  ((STATUS == 0)) || fail "--render with a $kind: status $STATUS: $(cat "$WORK/err")"
  [[ -s "$WORK/png/frame-000002.png" ]] || fail "--render with a $kind wrote no frames"
  rm -rf "$WORK/png"
  unchanged "$kind" "--render"

  # --root: it draws, then SIGTERM ends it.
  make_special "$kind"
  clear root
  "$LUMIVANTA" --root 2>"$WORK/err" &
  pid=$!
  n=$(wait_lit 500 12 root 600 0 424 768)
  still_running "$pid" "--root with a $kind ended by itself: $(cat "$WORK/err")"
  ((n >= 500)) || fail "--root with a $kind drew only $n lit pixels"
  kill -TERM "$pid"
  wait_exit "$pid" 2
  ((STATUS == 143)) || fail "--root with a $kind: SIGTERM gave status $STATUS"
  unchanged "$kind" "--root"
done

for kind in fifo zero; do
  # Full screen, twice: the first run's lock does not outlive it.
  make_special "$kind"
  for run in first second; do
    clear root
    "$LUMIVANTA" /s 2>"$WORK/err" </dev/null &
    pid=$!
    n=$(wait_lit 50 12 root 0 0 760 740)
    still_running "$pid" "the $run /s with a $kind ended by itself: $(cat "$WORK/err")"
    ((n >= 50)) || fail "the $run /s with a $kind drew only $n lit pixels"
    kill -TERM "$pid"
    wait_exit "$pid" 2
    ((STATUS == 143)) || fail "the $run /s with a $kind: SIGTERM gave status $STATUS"
  done
  unchanged "$kind" "/s"

  # The settings dialog opens with the start values.
  make_special "$kind"
  "$LUMIVANTA" /c 2>"$WORK/err" </dev/null &
  pid=$!
  window=$(timeout 15 xdotool search --sync --onlyvisible --name "Lumivanta Ver2.1.0 Option" 2>/dev/null | head -n1 || true)
  [[ -n $window ]] || fail "/c with a $kind showed no dialog: $(cat "$WORK/err")"
  kill -TERM "$pid"
  wait_exit "$pid" 3
  unchanged "$kind" "/c"
done
echo "PASS"
