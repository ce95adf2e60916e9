#!/usr/bin/env bash
# The headless run's messages: bad video paths and options fail before any
# frame with a clear message; the progress line on a terminal (and not with
# --quiet); the --stats summary.
source "$HOST_E2E_DIR/host_lib.sh"
need script
touch "$WORK/a-file"
run() { "$LUMIVANTA" --render 3 --size 32x24 --settings-dir "$WORK/none" --png "$WORK/png" "$@"; }

# args | status | text expected on standard error
cases=(
  "--video $WORK/v.avi|1|v.avi: unknown video file extension (use .mp4, .webm or .mkv)"
  "--video $WORK/v|1|unknown video file extension"
  "--video $WORK/a-file/v.mp4|1|cannot write $WORK/a-file/v.mp4: Not a directory"
  "--video $WORK/missing/v.webm|1|cannot write $WORK/missing/v.webm: No such file or directory"
  "--video $WORK/v.mp4 --video-quality 52|255|--video-quality: not a quality 0..51 \"52\""
  "--video $WORK/v.mp4 --video-quality x|255|not a quality"
  "--video|255|--video needs a value"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args want err <<<"$entry"
  rm -rf "$WORK/png"
  status=0
  # shellcheck disable=SC2086
  run $args >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
  [[ $status == "$want" ]] || fail "'$args' gave $status, not $want: $(cat "$WORK/err")"
  grep -qF -- "$err" "$WORK/err" || fail "'$args': no '$err' on standard error: $(cat "$WORK/err")"
  [[ ! -e "$WORK/png/frame-000001.png" ]] || fail "'$args': a frame was composed before the error"
done
status=0
"$LUMIVANTA" --video "$WORK/v.mp4" >/dev/null 2>"$WORK/err" || status=$?
[[ $status == 255 ]] && grep -qF -- "--video belongs to --render" "$WORK/err" || fail "--video without --render: $status"

# A terminal on standard error: one line redrawn in place (carriage returns,
# no newline), cleared at the end; --quiet draws nothing.
script -qec "$LUMIVANTA --render 40 --size 32x24 --settings-dir $WORK/none" "$WORK/tty" </dev/null >/dev/null
text=$(sed '1d;$d' "$WORK/tty")  # script's own first and last lines
[[ $text == *$'\r'"frame 40/40 100%"* ]] || fail "no final progress line on a terminal: $(cat -v "$WORK/tty")"
[[ $text != *$'\n'* ]] || fail "the progress line scrolls: $(cat -v "$WORK/tty")"
script -qec "$LUMIVANTA --render 40 --size 32x24 --settings-dir $WORK/none --quiet" "$WORK/tty" </dev/null >/dev/null
grep -q "frame" "$WORK/tty" && fail "--quiet still shows progress: $(cat -v "$WORK/tty")"

# --stats: the summary at the end, the frames unchanged.
"$LUMIVANTA" --render 5 --size 32x24 --settings-dir "$WORK/none" --png "$WORK/plain" 2>/dev/null
"$LUMIVANTA" --render 5 --size 32x24 --settings-dir "$WORK/none" --png "$WORK/stats" --stats --threads 3 2>"$WORK/err"
grep -q "^lumivanta: frame times of 5 frames, 3 drawing threads$" "$WORK/err" || fail "no stats heading: $(cat "$WORK/err")"
grep -qE "^  compose +5( +[0-9]+\.[0-9]{2}){5}$" "$WORK/err" || fail "no compose line: $(cat "$WORK/err")"
grep -qE "^  present +5( +[0-9]+\.[0-9]{2}){5}$" "$WORK/err" || fail "no present line: $(cat "$WORK/err")"
diff -r "$WORK/plain" "$WORK/stats" >/dev/null || fail "--stats changed the frames"
echo "PASS"
