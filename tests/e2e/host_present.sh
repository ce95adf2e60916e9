#!/usr/bin/env bash
# How pictures reach the screen: into a foreign window through a shared
# segment that is already marked for removal while it is in use and is gone
# after every way the process can end (the managers' signals, a crash, a lost
# X connection); through XPutImage with no segment when shared memory is
# turned off; and SDL's own windows without any GL driver loaded.
source "$HOST_E2E_DIR/host_lib.sh"
need ipcs
start_xvfb 1024x768x24

coproc PROBE_WINDOW { "$PROBE" window 480x360; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"

# segments PID: the ids of the shared segments that PID created.
segments() { ipcs -m -p | awk -v pid="$1" '$3 == pid { print $1 }'; }

# Fails unless every segment of PID is gone within SECONDS.
wait_segments_gone() {
  local pid=$1 limit=$2 i left
  for ((i = 0; i < limit * 10; i++)); do
    left=$(segments "$pid")
    [[ -z "$left" ]] && return 0
    sleep 0.1
  done
  fail "$3: shared segments $left of process $pid are left behind: $(ipcs -m)"
}

# start_display [ENV...]: starts the display in the test window, waits for
# its picture; the process id in $pid.
start_display() {
  clear "$window"
  env "$@" "$LUMIVANTA" --window-id "$window" 2>"$WORK/err" &
  pid=$!
  local n
  n=$(wait_lit 500 12 "$window" 0 0 480 360)
  still_running "$pid" "the display ended by itself: $(cat "$WORK/err")"
  ((n >= 500)) || fail "only $n lit pixels in the window ($*)"
}

# signal | exit status (a crash: any, a sanitizer reports it its own way)
for entry in "TERM|143" "INT|130" "HUP|129" "KILL|137" "SEGV|"; do
  IFS='|' read -r sig status <<<"$entry"
  start_display
  ids=$(segments "$pid")
  [[ -n "$ids" ]] || fail "SIG$sig: the picture did not go through a shared segment"
  for id in $ids; do
    # Removed as soon as the server had it: the kernel frees it with the last user.
    [[ -n "$(ipcs -m | awk -v id="$id" '$2 == id && /dest/')" ]] ||
      fail "SIG$sig: segment $id is not marked for removal while in use: $(ipcs -m)"
  done
  kill -s "$sig" "$pid"
  wait_exit "$pid" 3
  [[ -z "$status" ]] || ((STATUS == status)) || fail "SIG$sig gave status $STATUS, not $status"
  wait_segments_gone "$pid" 3 "SIG$sig"
done

# Shared memory turned off: the picture still comes, through the socket.
start_display LUMIVANTA_X11_SHM=0
[[ -z "$(segments "$pid")" ]] || fail "LUMIVANTA_X11_SHM=0 still made shared segments"
kill -TERM "$pid"
wait_exit "$pid" 3

# SDL's window surface is plain memory: no GL driver in the process.
for mode in "--window 320x240" "/s"; do
  # shellcheck disable=SC2086
  "$LUMIVANTA" $mode 2>"$WORK/err" &
  pid=$!
  sleep 2
  still_running "$pid" "'$mode' ended by itself: $(cat "$WORK/err")"
  gl=$(grep -E 'libGL|libEGL|_dri\.so' "/proc/$pid/maps" | awk '{ print $6 }' | sort -u)
  [[ -z "$gl" ]] || fail "'$mode' loaded GL: $gl"
  kill -TERM "$pid"
  wait_exit "$pid" 3
done

# The X server going away: the process ends quietly, no segment stays.
start_display
[[ -n "$(segments "$pid")" ]] || fail "no shared segment before the server went away"
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
wait_exit "$pid" 3
((STATUS == 0)) || fail "a lost X connection gave status $STATUS"
wait_segments_gone "$pid" 3 "lost X connection"
echo "PASS"
