#!/usr/bin/env bash
# On an 8-bit server whose windows have a PseudoColor visual, which indexes a
# colour map, nothing of ours can be drawn: the root and a window of it end
# the display mode with code 1, naming the visual, rather than running
# unseen.
source "$HOST_E2E_DIR/host_lib.sh"
start_xvfb 640x480x8

coproc PROBE_WINDOW { "$PROBE" window 200x150; }
read -r -t 10 window <&"${PROBE_WINDOW[0]}" || fail "the test window did not appear"
for args in "--root" "--background" "--window-id $window" "/p $window"; do
  status=0
  # shellcheck disable=SC2086
  timeout 10 "$LUMIVANTA" $args >/dev/null 2>"$WORK/err" </dev/null || status=$?
  ((status == 1)) || fail "'$args' gave $status, not 1: $(cat "$WORK/err")"
  grep -qF "its visual is PseudoColor" "$WORK/err" || fail "'$args' does not say why: $(cat "$WORK/err")"
done
echo "PASS"
