#!/usr/bin/env bash
# The command line without any X display: help, version, and the exit codes
# of modes that need none or cannot run.
source "$HOST_E2E_DIR/host_lib.sh"
unset DISPLAY
export XDG_CONFIG_HOME="$WORK/config"

# args | expected status | text expected on stdout | text expected on stderr
cases=(
  "--help|0|usage: lumivanta|"
  "-help|0|usage: lumivanta|"
  "--version|0|lumivanta 2.1.0|"
  "/x|255||Unrecognised option"
  "--bogus|255||Unrecognised option"
  "/a 123|255||password is not available"
  "/s|1||cannot open the X display"
  "--root|1||cannot open the X display"
  "/p 123|1||cannot open the X display"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args want out err <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  "$LUMIVANTA" $args >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
  [[ $status == "$want" ]] || fail "'$args' gave $status, not $want: $(cat "$WORK/err")"
  [[ -z $out ]] || grep -qF -- "$out" "$WORK/out" || fail "'$args': no '$out' on standard output"
  [[ -z $err ]] || grep -qF -- "$err" "$WORK/err" || fail "'$args': no '$err' on standard error"
  [[ $want != 0 ]] || [[ ! -s "$WORK/err" ]] || fail "'$args' wrote to standard error: $(cat "$WORK/err")"
done
grep -q -- "--window-id" <("$LUMIVANTA" --help) || fail "usage names no --window-id"
lines=$("$LUMIVANTA" /a 2>&1 | wc -l)
[[ $lines == 1 ]] || fail "/a wrote $lines lines, not one"
echo "PASS"
