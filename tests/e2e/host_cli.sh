#!/usr/bin/env bash
# The command line without any X display: help, version, and the exit codes
# of modes that need none or cannot run.
source "$HOST_E2E_DIR/host_lib.sh"
unset DISPLAY
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$WORK/settings"
printf 'Quality=1\r\nFlash=1\r\n' > "$WORK/settings/Q-LV2.ini"
cp "$WORK/settings/Q-LV2.ini" "$WORK/settings.before"

# args | expected status | text expected on stdout | text expected on stderr
cases=(
  "--help|0|usage: lumivanta|"
  "-help|0|usage: lumivanta|"
  "--version|0|lumivanta 2.1.0|"
  "/x|255||Unrecognised option"
  "--bogus|255||Unrecognised option"
  "-h|0|usage: lumivanta|"
  "-v|0|lumivanta 2.1.0|"
  "--shoot|255||Unrecognised option: --shoot"
  "--count 5|255||Unrecognised option: --count"
  "/s --quality 9|255||--quality takes a whole number from 0 to 5"
  "--root --start-time=abc|255||--start-time takes a whole number from 5 to 100"
  "/c --quality 3|255||settings dialog"
  "/s --quality 5 --no-water --fps|1||cannot open the X display"
  "--render 1 --quality 5 --no-reflect --settings-dir $WORK/settings|0||"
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
# Options are for one run: the settings file is never written by them.
cmp -s "$WORK/settings/Q-LV2.ini" "$WORK/settings.before" || fail "a setting option changed the settings file"
[[ ! -e "$XDG_CONFIG_HOME/lumivanta/Q-LV2.ini" ]] || fail "a setting option wrote a settings file"
lines=$("$LUMIVANTA" /a 2>&1 | wc -l)
[[ $lines == 1 ]] || fail "/a wrote $lines lines, not one"
echo "PASS"
