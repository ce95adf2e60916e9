# Shared by the host's end-to-end tests: a private Xvfb per test, helpers to
# wait for processes and to count lit pixels. Source it; needs $LUMIVANTA
# (the program) and $PROBE (host_x_probe).
set -u

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
}

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n "$pids" ]] && kill $pids 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts Xvfb on a free display number and exports DISPLAY.
start_xvfb() {
  local size=${1:-1024x768x24}
  need Xvfb
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$size" -br -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s "$WORK/display" ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    sleep 0.1
  done
  [[ -s "$WORK/display" ]] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$WORK/display")"
  unset XSCREENSAVER_WINDOW
  export XDG_RUNTIME_DIR="$WORK"
  export XDG_CONFIG_HOME="$WORK/config"
}

# wait_exit PID SECONDS: waits for PID to end; its exit status in $STATUS.
# Fails when it is still running after SECONDS.
wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 20; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "process $pid still runs after ${limit}s"
  STATUS=0
  wait "$pid" || STATUS=$?
}

# still_running PID WHAT
still_running() { kill -0 "$1" 2>/dev/null || fail "$2"; }

# lit TARGET X Y W H [PNG]: prints the number of pixels that are not black.
lit() {
  local out
  out=$("$PROBE" shot "$@") || fail "cannot take a screenshot of $1"
  echo "${out#lit }"
}

# clear TARGET...: paints the windows black again, so that what is seen
# next is new drawing.
clear() {
  local target
  for target in "$@"; do
    "$PROBE" clear "$target" || fail "cannot clear $target"
  done
}

# Polls until the area holds at least MIN lit pixels or SECONDS pass.
# wait_lit MIN SECONDS TARGET X Y W H [PNG]; prints the last count.
wait_lit() {
  local min=$1 limit=$2 i n=0
  shift 2
  for ((i = 0; i < limit * 4; i++)); do
    n=$(lit "$@")
    ((n >= min)) && break
    sleep 0.25
  done
  echo "$n"
}
