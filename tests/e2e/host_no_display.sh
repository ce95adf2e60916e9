#!/usr/bin/env bash
# Every display mode, and the settings dialog, with a display name that
# reaches no server ends at once with code 1 and says so; SDL never falls back to a driver that shows nothing
# (its off-screen one), also with SDL_VIDEODRIVER set but empty, as SDL takes
# that for not set. The Wayland modes do the same for a compositor's socket
# that is not there, with or without a working X server beside it.
source "$HOST_E2E_DIR/host_lib.sh"
need timeout
start_xvfb 640x480x24
x_server=$DISPLAY
[[ -e /tmp/.X11-unix/X399 ]] && skip "display :399 has a server here"

# run_mode EXPECTED ENV... -- ARGS...: ENV is "-u NAME" or NAME=VALUE. The
# run must end within a second with code 1, EXPECTED on standard error.
run_mode() {
  local expected=$1 status=0 unsets=() sets=()
  shift
  while [[ $1 != -- ]]; do
    if [[ $1 == -u ]]; then
      unsets+=(-u "$2")
      shift
    else
      sets+=("$1")
    fi
    shift
  done
  shift
  local env=("${unsets[@]}" "${sets[@]}")
  env "${env[@]}" timeout -k 1 1 "$LUMIVANTA" "$@" >/dev/null 2>"$WORK/err" </dev/null || status=$?
  ((status != 124 && status != 137)) || fail "[${env[*]} $*] still ran after 1 s"
  ((status == 1)) || fail "[${env[*]} $*] gave $status, not 1: $(cat "$WORK/err")"
  grep -qF -- "$expected" "$WORK/err" || fail "[${env[*]} $*] does not say '$expected': $(cat "$WORK/err")"
}

x_modes=("/s" "--window" "--root" "--window-id 0x200001" "/p 2097153" "--background")
for display in ":399" "unix:399" "nosuchhost.invalid:0"; do
  for driver in "-u SDL_VIDEODRIVER" "SDL_VIDEODRIVER="; do
    for mode in "${x_modes[@]}"; do
      # shellcheck disable=SC2086
      run_mode "cannot open the X display \"$display\"" -u WAYLAND_DISPLAY $driver DISPLAY="$display" -- \
        --backend x11 $mode
    done
  done
done

# The settings dialog, the same way.
for display in ":399" "nosuchhost.invalid:0"; do
  for driver in "-u SDL_VIDEODRIVER" "SDL_VIDEODRIVER="; do
    # shellcheck disable=SC2086
    run_mode "cannot open the display for the settings dialog" -u WAYLAND_DISPLAY $driver DISPLAY="$display" -- \
      --backend x11 /c
  done
done
for driver in "-u SDL_VIDEODRIVER" "SDL_VIDEODRIVER="; do
  # shellcheck disable=SC2086
  run_mode "cannot connect to the Wayland compositor \"lumivanta-none\"" -u DISPLAY $driver \
    WAYLAND_DISPLAY=lumivanta-none -- --backend wayland /c
done

for socket in "lumivanta-none" "$WORK/none/wayland-9"; do
  for display in "-u DISPLAY" "DISPLAY=$x_server"; do
    for driver in "-u SDL_VIDEODRIVER" "SDL_VIDEODRIVER="; do
      for mode in "/s" "--window" "--background"; do
        # shellcheck disable=SC2086
        run_mode "cannot connect to the Wayland compositor \"$socket\"" $display $driver WAYLAND_DISPLAY="$socket" -- \
          --backend wayland $mode
      done
    done
  done
done
echo "PASS"
