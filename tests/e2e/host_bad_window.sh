#!/usr/bin/env bash
# Window ids that name no window end the display mode with code 255 (-1);
# a settings owner that is no window is simply ignored.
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
echo "PASS"
