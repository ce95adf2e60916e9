#!/usr/bin/env bash
# SIGINT and SIGTERM in the middle of a headless run: the video holds every
# frame composed so far and plays, the process ends by the signal, and the
# dumps of an earlier run are left as they were.
source "$HOST_E2E_DIR/host_lib.sh"
source "$HOST_E2E_DIR/video_lib.sh"

for sig in INT TERM; do
  rm -rf "$WORK/png" "$WORK/v.mp4"
  echo "earlier state" >"$WORK/state.txt"
  "$LUMIVANTA" --render 100000 --size 128x72 --settings-dir "$WORK/none" --png "$WORK/png" \
    --video "$WORK/v.mp4" --state "$WORK/state.txt" </dev/null 2>"$WORK/err" &
  pid=$!
  for ((i = 0; i < 200; i++)); do
    [[ -e "$WORK/png/frame-000030.png" ]] && break
    sleep 0.05
  done
  [[ -e "$WORK/png/frame-000030.png" ]] || fail "SIG$sig: no 30 frames after 10 s: $(cat "$WORK/err")"
  kill -"$sig" "$pid"
  wait_exit "$pid" 10
  want=$((128 + $(kill -l "$sig")))
  [[ $STATUS == "$want" ]] || fail "SIG$sig: exit status $STATUS, not $want: $(cat "$WORK/err")"
  pngs=$(find "$WORK/png" -name 'frame-*.png' | wc -l)
  got=$(probe "$WORK/v.mp4")
  [[ "$got" == "h264 128x72 yuv420p 100/3 100/3 $pngs" ]] ||
    fail "SIG$sig: after $pngs frames the video probes as '$got'"
  [[ "$(cat "$WORK/state.txt")" == "earlier state" ]] || fail "SIG$sig: the earlier state dump was replaced"
  [[ $(find "$WORK" -maxdepth 1 -name '.state.txt*' | wc -l) == 0 ]] || fail "SIG$sig: a temporary dump is left"
done
echo "PASS"
