#!/usr/bin/env bash
# Sizes over the 2^26-pixel limit of a drawing surface: on the command line
# they are refused at once, naming the limit; a window that large gets the
# out-of-memory message without the memory ever being taken, and the process
# ends promptly. The message goes to standard error also when its box is
# shown.
source "$HOST_E2E_DIR/host_lib.sh"
need xdotool
start_xvfb 1024x768x24

for args in "--window 16384x16384" "--window=8192x8193" "--render 1 --size 16384x8192"; do
  status=0
  # shellcheck disable=SC2086
  timeout 10 "$LUMIVANTA" $args >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
  ((status == 255)) || fail "'$args' gave status $status, not 255"
  grep -qF "2^26 (67108864) pixels" "$WORK/err" || fail "'$args' did not name the limit: $(head -n1 "$WORK/err")"
done

coproc PROBE_WINDOW { "$PROBE" window 16384x16384; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"
measure=()
[[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f "%M" -o "$WORK/peak")
"${measure[@]}" "$LUMIVANTA" --window-id "$window" 2>"$WORK/err" </dev/null &
pid=$!
box=
for ((i = 0; i < 50; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  box=$(xdotool search --onlyvisible --name "^Q-LV2$" 2>/dev/null | head -n1 || true)
  [[ -n $box ]] && break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  [[ -n $box ]] || fail "a window over the limit neither ended nor showed its message"
  # The program itself, not the time command that runs it.
  target=$pid
  ((${#measure[@]} == 0)) || target=$(cat "/proc/$pid/task/$pid/children")
  kill -TERM $target
fi
wait_exit "$pid" 3
grep -qF "画像を保管しておくメモリないってさ" "$WORK/err" ||
  fail "no out-of-memory message on standard error for a window over the limit (box: ${box:-none}): $(cat "$WORK/err")"
if [[ -s "$WORK/peak" ]]; then
  peak=$(tail -n1 "$WORK/peak")
  echo "peak memory of the run: $((peak / 1024)) MiB"
  ((peak < 512 * 1024)) || fail "a window over the limit took $((peak / 1024)) MiB"
fi
echo "PASS"
