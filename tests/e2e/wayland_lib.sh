# shellcheck shell=bash
# Shared by the end-to-end tests under sway's headless back end: a private
# sway per test, its outputs, screenshots, keys and a pointer. Source it;
# needs $LUMIVANTA, $PROBE (host_x_probe) and $WL_POINTER (wl_pointer_probe,
# empty when it could not be built).
#
#   start_sway [--xwayland] OUTPUT...   OUTPUT is WxH or WxH@SCALE (whole
#                      scales): HEADLESS-1, HEADLESS-2, ... side by side from
#                      the left, in logical pixels. Exports WAYLAND_DISPLAY,
#                      XDG_RUNTIME_DIR, SWAYSOCK and with --xwayland DISPLAY.
#   as_user CMD...     runs CMD as the session's user in the session's
#                      environment, with CMD's exit status. In a subshell
#                      (`as_user CMD &`, `$(as_user CMD)`) CMD replaces the
#                      subshell: $! is CMD itself and takes its signals; so
#                      nothing may follow it there: (as_user CMD; more) runs
#                      no more. `as_user env -u WAYLAND_DISPLAY CMD` hides
#                      Wayland from CMD.
#   add_output WxH[@SCALE]
#                      a new output right of the others; prints its name.
#   outputs            the outputs' names, one a line.
#   shot OUTPUT FILE   a screenshot of OUTPUT (physical pixels) as PNG.
#   png_lit FILE [X Y W H], png_size FILE, png_differ A B
#                      lit pixels, "WxH", differing pixels of PNG files.
#   wait_shot_lit MIN SECONDS OUTPUT FILE [X Y W H]
#                      shoots until the area holds MIN lit pixels; prints the
#                      last count.
#   key KEYSYM...      presses and releases keys (xkb names: a, Return,
#                      Escape) through a virtual keyboard that then goes;
#                      first it waits KEYMAP_PAUSE_MS for Xwayland.
#   hold_modifier MOD SECONDS [KEYSYM...]
#                      in the background: a virtual keyboard holds MOD
#                      (shift, ctrl, alt, logo) down as a key and as a
#                      modifier, types KEYSYMs after SECONDS, then lets go and
#                      goes; returns once the keyboard is there. $HOLD_PID.
#   pointer move DX DY [STEPS] | to X Y | click [left|right|middle] | wheel N
#                      the pointer; "to" is in logical layout pixels.
#   hold_pointer       from now on one pointer device stays (as a mouse
#                      plugged in before the program starts); without it each
#                      pointer command brings its own device and removes it.
#   watch_input FILE   maps a full-screen window of wl_pointer_probe that
#                      writes what reaches it to FILE; $WATCH_PID.
#   wait_line FILE REGEX SECONDS
#                      waits until a line of FILE matches.
#
# Facts of sway 1.7 headless the tests lean on: the seat has no devices
# until a virtual keyboard or pointer is made, so clients see the keyboard
# and pointer capabilities come and go with each of them. Each virtual
# keyboard brings its own keymap (wtype's names its keys from code 1 up),
# and a key from another one replaces the seat's keyboard, held modifiers and
# all.
source "$HOST_E2E_DIR/host_lib.sh"

# The user sway and its clients run as when the tests run as root, as sway
# refuses root. Shared by parallel tests: everything else is per test.
LV_WAYLAND_USER=lvwayland
SESSION_USER=
SWAY_PID=
POINTER_PID=
POINTER_FD=
WATCH_PID=
HOLD_PID=
RUN=$WORK/run
HOMEDIR=$WORK/home

# Makes the test user if need be; skips when that cannot be done.
test_user() {
  local i
  for ((i = 0; i < 20; i++)); do
    id -u "$LV_WAYLAND_USER" >/dev/null 2>&1 && return 0
    # Parallel tests race here: useradd fails on a locked or just-made
    # entry, and the next round sees the user.
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$LV_WAYLAND_USER" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  skip "cannot make the test user $LV_WAYLAND_USER"
}

as_user() {
  local vars=(PATH="$PATH" HOME="$HOMEDIR" XDG_CONFIG_HOME="$HOMEDIR/.config" XDG_RUNTIME_DIR="$RUN"
    LANG=C.UTF-8)
  local name
  for name in WAYLAND_DISPLAY SWAYSOCK DISPLAY ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [[ -n "${!name:-}" ]] && vars+=("$name=${!name}")
  done
  local run=(env -i "${vars[@]}" "$@")
  [[ -n "$SESSION_USER" ]] && run=(setpriv --reuid="$SESSION_USER" --regid="$SESSION_USER" --init-groups "${run[@]}")
  # setpriv and env exec in turn; bash forks a background job's function
  # once more unless told to exec.
  if ((BASH_SUBSHELL > 0)); then
    exec "${run[@]}"
  fi
  "${run[@]}"
}

# Every process that carries this session's runtime dir: sway, what it
# spawned (swaybg, Xwayland) and what as_user ran.
session_pids() {
  local environ pid
  for environ in $(grep -lzx "XDG_RUNTIME_DIR=$RUN" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    # Not this shell, nor the grep that read itself and is gone by now.
    [[ $pid != "$$" && -e /proc/$pid ]] && echo "$pid"
  done
}

# Ends the clients first, so that they do not see sway go, then sway and
# whatever of the session is left.
stop_session() {
  local pids pid i
  [[ -n "$POINTER_FD" ]] && exec {POINTER_FD}>&-
  POINTER_FD=
  for pid in $(jobs -p); do
    [[ $pid != "$SWAY_PID" ]] && kill "$pid" 2>/dev/null
  done
  [[ -n "$SWAY_PID" ]] && kill "$SWAY_PID" 2>/dev/null
  for ((i = 0; i < 40; i++)); do
    pids=$(session_pids)
    [[ -z "$pids" ]] && break
    # shellcheck disable=SC2086
    ((i == 10)) && kill $pids 2>/dev/null
    # shellcheck disable=SC2086
    ((i == 30)) && kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  SWAY_PID=
}

wayland_cleanup() {
  stop_session
  cleanup
}
trap wayland_cleanup EXIT

# sway_cmd ARGS...: swaymsg in the session; quiet unless it fails.
sway_cmd() {
  local out
  out=$(as_user swaymsg "$@" 2>&1) || fail "swaymsg $*: $out"
  [[ $out == *'"success": false'* ]] && fail "swaymsg $*: $out"
  return 0
}

outputs() { (as_user swaymsg -t get_outputs -p | awk '$1 == "Output" { print $2 }'); }

# layout_extent [EXCEPT]: the right edge and the bottom of the layout, in
# logical pixels, leaving out output EXCEPT.
layout_extent() {
  (as_user swaymsg -t get_outputs -p) | awk -v except="${1:-}" '
    $1 == "Output" { skip = $2 == except }
    skip { next }
    $1 == "Current" && $2 == "mode:" { split($3, m, "x") }
    $1 == "Position:" { split($2, p, ",") }
    $1 == "Scale" && $2 == "factor:" {
      r = p[1] + int(m[1] / $3); b = p[2] + int(m[2] / $3)
      if (r > w) w = r
      if (b > h) h = b
    }
    END { print w + 0, h + 0 }'
}

# parse_output WxH[@S]: sets OUT_W OUT_H OUT_S.
parse_output() {
  [[ $1 =~ ^([0-9]+)x([0-9]+)(@([0-9]+))?$ ]] || fail "not an output: $1 (WxH or WxH@SCALE)"
  OUT_W=${BASH_REMATCH[1]} OUT_H=${BASH_REMATCH[2]} OUT_S=${BASH_REMATCH[4]:-1}
  ((OUT_S > 0 && OUT_W % OUT_S == 0 && OUT_H % OUT_S == 0)) || fail "$1: the scale must divide the size"
}

# Waits until OUTPUT shows nothing but the black background, so that what
# is seen next is the program's; without swaybg the background stays grey.
wait_black() {
  local i
  [[ -n "$HAVE_SWAYBG" ]] || return 0
  for ((i = 0; i < 40; i++)); do
    (as_user grim -o "$1" - >"$WORK/black.png") 2>/dev/null &&
      [[ $("$PROBE" png-lit "$WORK/black.png" 2>/dev/null) == "lit 0" ]] && return 0
    sleep 0.1
  done
  fail "$1 does not turn black"
}

start_sway() {
  local xwayland=disable
  if [[ ${1:-} == --xwayland ]]; then
    xwayland=force
    shift
  fi
  (($# > 0)) || fail "start_sway needs at least one output"
  need sway swaymsg grim
  HAVE_SWAYBG=
  # SWAY_WALLPAPER=0: none, for what draws in the background layer itself
  # (swaybg's surface, made first, would lie above it).
  [[ ${SWAY_WALLPAPER:-1} != 0 ]] && command -v swaybg >/dev/null 2>&1 && HAVE_SWAYBG=1
  if ((EUID == 0)); then
    need setpriv useradd
    test_user
    SESSION_USER=$LV_WAYLAND_USER
    # Xwayland wants to put its socket here; made by a user it would shut
    # out the others.
    [[ $xwayland == force && ! -d /tmp/.X11-unix ]] && mkdir -m 1777 /tmp/.X11-unix 2>/dev/null
  fi
  chmod 0755 "$WORK"
  mkdir -p "$RUN" "$HOMEDIR/.config"
  chmod 0700 "$RUN"
  [[ -n "$SESSION_USER" ]] && chown -R "$SESSION_USER:" "$RUN" "$HOMEDIR"

  # Plain black outputs, no decorations, no bar.
  local config=$WORK/sway.config size x=0 n=0
  {
    echo "xwayland $xwayland"
    echo "default_border none"
    echo "default_floating_border none"
    [[ -n "$HAVE_SWAYBG" ]] && echo "output * bg #000000 solid_color"
    for size in "$@"; do
      parse_output "$size"
      n=$((n + 1))
      echo "output HEADLESS-$n mode ${OUT_W}x${OUT_H} scale $OUT_S position $x 0"
      x=$((x + OUT_W / OUT_S))
    done
  } >"$config"
  chmod 0644 "$config"

  unset WAYLAND_DISPLAY DISPLAY SWAYSOCK I3SOCK
  export XDG_RUNTIME_DIR=$RUN
  as_user env SWAYSOCK="$RUN/sway.sock" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS="$n" sway -d -c "$config" >"$WORK/sway.log" 2>&1 &
  SWAY_PID=$!
  local i socket name
  for ((i = 0; i < 100; i++)); do
    kill -0 "$SWAY_PID" 2>/dev/null || fail "sway ended at start: $(tail -n 20 "$WORK/sway.log")"
    if [[ -S $RUN/sway.sock ]]; then
      for socket in "$RUN"/wayland-*; do
        [[ -S $socket ]] && export WAYLAND_DISPLAY=${socket##*/}
      done
      export SWAYSOCK=$RUN/sway.sock
      [[ -n "${WAYLAND_DISPLAY:-}" ]] && (as_user swaymsg -t get_version >/dev/null 2>&1) && break
      unset SWAYSOCK WAYLAND_DISPLAY
    fi
    sleep 0.1
  done
  [[ -n "${SWAYSOCK:-}" ]] || fail "sway did not start in 10 s: $(tail -n 20 "$WORK/sway.log")"
  (($(outputs | wc -l) == n)) || fail "sway made $(outputs | wc -l) outputs, not $n"

  if [[ $xwayland == force ]]; then
    # sway hands Xwayland's display to what it spawns.
    printf '#!/bin/sh\necho "$DISPLAY" >"%s/display"\n' "$HOMEDIR" >"$WORK/tell-display"
    chmod 0755 "$WORK/tell-display"
    sway_cmd exec "$WORK/tell-display"
    for ((i = 0; i < 100; i++)); do
      [[ -s $HOMEDIR/display ]] && break
      sleep 0.1
    done
    [[ -s $HOMEDIR/display ]] || fail "sway gave no DISPLAY for Xwayland"
    export DISPLAY
    DISPLAY=$(head -n 1 "$HOMEDIR/display")
    # Answers once Xwayland runs.
    for ((i = 0; i < 100; i++)); do
      (as_user "$PROBE" clear root 2>/dev/null) && break
      sleep 0.1
    done
    ((i < 100)) || fail "Xwayland on $DISPLAY does not answer: $(grep -i xwayland "$WORK/sway.log" | tail -n 5)"
  fi
  for name in $(outputs); do wait_black "$name"; done
}

add_output() {
  parse_output "$1"
  local before name extent
  before=$(outputs)
  sway_cmd create_output
  name=$(outputs | grep -vxF "$before" | head -n 1)
  [[ -n "$name" ]] || fail "create_output made no output"
  extent=$(layout_extent "$name")
  sway_cmd output "$name" mode "${OUT_W}x${OUT_H}" scale "$OUT_S" position "${extent% *}" 0
  echo "$name"
}

shot() { (as_user grim -o "$1" - >"$2") || fail "grim could not shoot $1"; }

png_lit() {
  local out
  out=$("$PROBE" png-lit "$@") || fail "cannot count the lit pixels of $1"
  echo "${out#lit }"
}

png_size() { "$PROBE" png-size "$1" || fail "cannot read $1"; }

png_differ() {
  local out
  out=$("$PROBE" png-equal "$1" "$2") || fail "cannot compare $1 with $2"
  echo "${out#differ }"
}

wait_shot_lit() {
  local min=$1 limit=$2 output=$3 file=$4 i n=0
  shift 4
  for ((i = 0; i < limit * 4; i++)); do
    shot "$output" "$file"
    n=$(png_lit "$file" "$@")
    ((n >= min)) && break
    sleep 0.25
  done
  echo "$n"
}

# Each wtype brings a new keyboard with a keymap of its own; Xwayland takes
# a moment to load a keymap and drops key events that come sooner, so wtype
# waits before the first.
KEYMAP_PAUSE_MS=250

key() {
  need wtype
  local args=(-s "$KEYMAP_PAUSE_MS") name
  for name in "$@"; do args+=(-k "$name"); done
  (as_user wtype "${args[@]}") || fail "wtype could not press $*"
}

# The virtual keyboard shows up among sway's inputs while it lives.
keyboards() { (as_user swaymsg -t get_inputs -p) | grep -c "Type: Keyboard"; }

hold_modifier() {
  need wtype
  local mod=$1 seconds=$2 keysym
  shift 2
  case $mod in
    shift) keysym=Shift_L ;;
    ctrl) keysym=Control_L ;;
    alt) keysym=Alt_L ;;
    logo) keysym=Super_L ;;
    *) fail "hold_modifier: no modifier $mod" ;;
  esac
  local before args=(-s "$KEYMAP_PAUSE_MS" -M "$mod" -P "$keysym" -s "$((seconds * 1000))") name i
  for name in "$@"; do args+=(-k "$name"); done
  args+=(-p "$keysym" -m "$mod")
  before=$(keyboards)
  as_user wtype "${args[@]}" &
  HOLD_PID=$!
  for ((i = 0; i < 50; i++)); do
    if (($(keyboards) > before)); then
      sleep "$((KEYMAP_PAUSE_MS + 150))e-3"
      return 0
    fi
    kill -0 "$HOLD_PID" 2>/dev/null || fail "wtype ended before holding $mod"
    sleep 0.1
  done
  fail "no virtual keyboard holds $mod"
}

need_pointer() { [[ -n "${WL_POINTER:-}" && -x "$WL_POINTER" ]] || skip "wl_pointer_probe was not built"; }

pointer() {
  need_pointer
  local args=("$@")
  if [[ ${1:-} == to ]]; then
    local extent
    read -ra extent <<<"$(layout_extent)"
    args+=("${extent[@]}")
  fi
  if [[ -n "$POINTER_FD" ]]; then
    local done_before i
    done_before=$(grep -c '' "$WORK/pointer.out")
    echo "${args[*]}" >&"$POINTER_FD"
    for ((i = 0; i < 100; i++)); do
      (($(grep -c '' "$WORK/pointer.out") > done_before)) && break
      still_running "$POINTER_PID" "the held pointer went: $(cat "$WORK/pointer.err")"
      sleep 0.05
    done
    ((i < 100)) || fail "the held pointer does not answer 'pointer ${args[*]}'"
    tail -n 1 "$WORK/pointer.out" | grep -q '^ok ' || fail "pointer ${args[*]}: $(tail -n 1 "$WORK/pointer.out")"
  else
    (as_user "$WL_POINTER" "${args[@]}") || fail "pointer ${args[*]} failed"
  fi
}

hold_pointer() {
  need_pointer
  [[ -n "$POINTER_FD" ]] && return 0
  mkfifo "$WORK/pointer.in"
  : >"$WORK/pointer.out"
  as_user "$WL_POINTER" serve <"$WORK/pointer.in" >"$WORK/pointer.out" 2>"$WORK/pointer.err" &
  POINTER_PID=$!
  exec {POINTER_FD}>"$WORK/pointer.in"
  wait_line "$WORK/pointer.out" '^ready$' 10 || fail "no pointer device to hold: $(cat "$WORK/pointer.err")"
}

wait_line() {
  local file=$1 regex=$2 limit=$3 i
  for ((i = 0; i < limit * 10; i++)); do
    grep -qE -- "$regex" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

watch_input() {
  need_pointer
  as_user "$WL_POINTER" watch >"$1" 2>&1 &
  WATCH_PID=$!
  wait_line "$1" '^mapped$' 10 || fail "the watching window did not map: $(cat "$1")"
}
