#!/usr/bin/env bash
# Window ids that name no window end the display mode with code 255 (-1);
# a settings owner that is no window is simply ignored. A window that takes
# no drawing (InputOnly) ends it with code 1, saying so.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 640x480x24

for args in "/p 12345" "/p" "-p 0" "/l 99999999" "--window-id 0x7fffff01" "-window-id 2147483393"; do
  status=0
  # shellcheck disable=SC2086
  timeout 10 "$LUMIVANTA" $args >/dev/null 2>"$WORK/err" </dev/null || status=$?
  ((status == 255)) || fail "'$args' gave $status, not 255: $(cat "$WORK/err")"
done
for args in "--window-id 12abc" "--window-id" "--window-id 0x"; do
  status=0
  # shellcheck disable=SC2086
  timeout 10 "$LUMIVANTA" $args >/dev/null 2>"$WORK/err" </dev/null || status=$?
  ((status == 255)) || fail "'$args' gave $status, not 255"
  grep -q "window-id" "$WORK/err" || fail "'$args': the message does not name the option"
done

coproc INPUT_ONLY { "$PROBE" inputonly 200x150; }
read -r -t 10 window <&"${INPUT_ONLY[0]}" || fail "the InputOnly window did not appear"
for args in "--window-id $window" "/p $window" "--root"; do
  status=0
  # shellcheck disable=SC2086
  XSCREENSAVER_WINDOW=$window timeout 10 "$LUMIVANTA" $args >/dev/null 2>"$WORK/err" </dev/null || status=$?
  ((status == 1)) || fail "'$args' into an InputOnly window gave $status, not 1: $(cat "$WORK/err")"
  grep -qE "cannot draw into window $window .*InputOnly" "$WORK/err" ||
    fail "'$args' into an InputOnly window does not say why: $(cat "$WORK/err")"
done
echo "PASS"
