#!/usr/bin/env bash
# A storm of restarts: 200 SIGUSR1 in a row to a software display drawing on
# worker threads, then SIGTERM, which still ends it by that signal. Built
# with ThreadSanitizer (run with TSAN_OPTIONS=halt_on_error=1), the program
# must not report a race on the flags the signal handler sets.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 640x480x24

"$LUMIVANTA" --window 320x240 --device software --threads 8 --settings-dir "$WORK/settings" 2>"$WORK/err" &
pid=$!
n=$(wait_lit 500 30 root 0 0 640 480)
still_running "$pid" "the display ended by itself: $(cat "$WORK/err")"
((n >= 500)) || fail "only $n lit pixels before the storm"
for _ in $(seq 200); do
  kill -USR1 "$pid" 2>/dev/null || break
done
still_running "$pid" "the display ended during the storm: $(cat "$WORK/err")"
kill -TERM "$pid"
wait_exit "$pid" 30
grep -q ThreadSanitizer "$WORK/err" && fail "ThreadSanitizer reported: $(cat "$WORK/err")"
((STATUS == 128 + 15)) || fail "SIGTERM after the storm gave status $STATUS: $(cat "$WORK/err")"
echo "PASS"
