#!/usr/bin/env bash
# Writers of the settings file killed at random moments never leave a partial
# file, and their temporary files do not stay: after one more normal write
# only Q-LV2.ini is left in the directory. KILLS sets the number of kills.
source "$HOST_E2E_DIR/host_lib.sh"
kills=${KILLS:-300}
dir="$WORK/settings"
for n in 0 1; do
  "$WRITER" "$WORK/expected$n" once "$n" || fail "the writer failed"
done

debris_runs=0
debris_most=0
for ((k = 0; k < kills; k++)); do
  "$WRITER" "$dir" loop 2>"$WORK/err" &
  pid=$!
  sleep "$(printf '0.%03d' $((RANDOM % 30)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  [[ ! -s "$WORK/err" ]] || fail "the writer reported: $(cat "$WORK/err")"
  if [[ -e "$dir/Q-LV2.ini" ]]; then
    cmp -s "$dir/Q-LV2.ini" "$WORK/expected0/Q-LV2.ini" || cmp -s "$dir/Q-LV2.ini" "$WORK/expected1/Q-LV2.ini" ||
      fail "kill $k left a partial settings file"
  fi
  left=$(find "$dir" -mindepth 1 ! -name Q-LV2.ini 2>/dev/null | wc -l)
  ((left == 0)) || ((debris_runs++))
  ((left > debris_most)) && debris_most=$left
done

"$WRITER" "$dir" once 1 || fail "the last write failed"
entries=$(ls -A "$dir")
[[ $entries == "Q-LV2.ini" ]] || fail "after the last write the directory holds: $entries"
cmp -s "$dir/Q-LV2.ini" "$WORK/expected1/Q-LV2.ini" || fail "the last write is not in place"
echo "kills: $kills; kills after which temporary files were there: $debris_runs (at most $debris_most at once);" \
  "files left after one more write: 0 besides Q-LV2.ini"
echo "PASS"
