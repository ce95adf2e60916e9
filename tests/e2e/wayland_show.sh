#!/usr/bin/env bash
# The display on sway's headless back end, without XWayland. One case per
# run, named by the first argument:
#   two_outputs     /s on a 640x480 output and a 1280x960 one at scale 2: both
#                   lit from one scene of 2560x960; pointer motion leaves it
#                   running, a key ends it with 0
#   held_modifier   /s started while Shift is held keeps running through the
#                   release; a later key ends it with 0
#   background      --background lights the output around a floating window,
#                   ignores keys, SIGUSR1 restarts it, and SIGTERM ends it
#                   with 143
#   hotplug         an output added while /s runs is covered within a second;
#                   a second /s leaves it running and ends with 0
#   xdg_shell       the full screen of compositors without layer-shell
#                   (forced here): drawn, ended by a key and by focus loss
#   gl              /s --device gl presents through EGL into the surface
#   window          --window without DISPLAY: drawn, and q ends it with 0
#   same_frames     frame 200 of /s on one 1280x720 output has the pixels of
#                   frame 200 of X11 --root at that size, the clock fixed
source "$HOST_E2E_DIR/wayland_lib.sh"
case_name=${1:?which case}
need wtype

# The sky of a 640x480 scene part, left of the title card and above the
# frame-time meter; for --background and the window, an edge strip the
# floating window does not cover.
SKY=(0 0 420 440)

# wait_file FILE SECONDS: until FILE has something in it, or the time is up.
wait_file() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  return 0
}

settings="$WORK/settings"
out="$WORK/out"  # what the program writes, as the test user
mkdir -p "$settings" "$out"
chmod 0777 "$settings" "$out"

case $case_name in
  two_outputs)
    need_pointer
    start_sway 640x480 1280x960@2
    as_user env LUMIVANTA_DUMP_FRAME="30:$out/scene.png" "$LUMIVANTA" /s --settings-dir "$settings" --stats \
      2>"$WORK/err" &
    pid=$!
    n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/left.png" "${SKY[@]}")
    ((n >= 50)) || fail "the left output has only $n lit pixels: $(cat "$WORK/err")"
    # The right output shows the right half of the scene, where the title
    # card stands: lit at its own scale.
    m=$(wait_shot_lit 500 5 HEADLESS-2 "$WORK/right.png")
    ((m >= 500)) || fail "the output at scale 2 has only $m lit pixels"
    [[ $(png_size "$WORK/right.png") == 1280x960 ]] || fail "the scale 2 output was shot at $(png_size "$WORK/right.png")"
    [[ -s "$out/scene.png" ]] || fail "no frame 30 was dumped"
    [[ $(png_size "$out/scene.png") == 2560x960 ]] ||
      fail "the scene is $(png_size "$out/scene.png"), not the layout's 1280x480 at scale 2"
    pointer move 40 30 4
    pointer move -80 20 4
    sleep 0.5
    still_running "$pid" "pointer motion ended the display: $(cat "$WORK/err")"
    key a
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "a key gave exit code $STATUS: $(cat "$WORK/err")"
    grep -q "^window system: wayland (layer-shell overlay, 2 outputs, scale 2)" "$WORK/err" ||
      fail "--stats does not name the window system: $(cat "$WORK/err")"
    ;;

  held_modifier)
    start_sway 640x480
    hold_modifier shift 3
    as_user "$LUMIVANTA" /s --settings-dir "$settings" 2>"$WORK/err" &
    pid=$!
    n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/sky.png" "${SKY[@]}")
    ((n >= 50)) || fail "only $n lit pixels: $(cat "$WORK/err")"
    wait "$HOLD_PID" 2>/dev/null
    sleep 0.5
    still_running "$pid" "a modifier held from before the start (or its release) ended the display"
    key a
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "a new key gave exit code $STATUS: $(cat "$WORK/err")"
    ;;

  background)
    SWAY_WALLPAPER=0 start_sway 640x480
    # A floating window in the middle, smaller than the output: the
    # program's own desktop window will do.
    sway_cmd 'for_window [title="Screen Saver"] floating enable'
    as_user "$LUMIVANTA" --background --settings-dir "$settings" 2>"$WORK/err" &
    pid=$!
    as_user "$LUMIVANTA" --window 320x240 --settings-dir "$settings" 2>"$WORK/window-err" &
    # Without a wallpaper the compositor's own background is grey: a night
    # sky is mostly black.
    for ((i = 0; i < 48; i++)); do
      shot HEADLESS-1 "$WORK/background.png"
      n=$(png_lit "$WORK/background.png" 0 0 150 440)
      ((n >= 50 && n < 150 * 440 / 2)) && break
      sleep 0.25
    done
    ((n >= 50 && n < 150 * 440 / 2)) ||
      fail "the background left of the window has $n lit pixels of $((150 * 440)): $(cat "$WORK/err")"
    key a Escape q
    sleep 0.5
    still_running "$pid" "a key ended the background"
    # SIGUSR1 starts the show again on the same surfaces.
    kill -USR1 "$pid"
    sleep 0.5
    still_running "$pid" "SIGUSR1 ended the background: $(cat "$WORK/err")"
    shot HEADLESS-1 "$WORK/restarted.png"
    n=$(png_lit "$WORK/restarted.png" 0 0 150 440)
    ((n < 150 * 440 / 2)) || fail "after SIGUSR1 the compositor's grey shows: $n lit pixels"
    kill -TERM "$pid"
    wait_exit "$pid" 3
    ((STATUS == 143)) || fail "SIGTERM gave exit code $STATUS, not 143: $(cat "$WORK/err")"
    ;;

  hotplug)
    start_sway 640x480
    as_user "$LUMIVANTA" /s --settings-dir "$settings" 2>"$WORK/err" &
    pid=$!
    n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/first.png" "${SKY[@]}")
    ((n >= 50)) || fail "only $n lit pixels before the new output: $(cat "$WORK/err")"
    added=$(add_output 640x480)
    started=$(date +%s%N)
    # Covered: the compositor's own grey or black is replaced by the scene,
    # whose right half (the title card's) now lies on the new output.
    m=0
    while (($(date +%s%N) - started < 1000000000)); do
      shot "$added" "$WORK/added.png"
      m=$(png_lit "$WORK/added.png")
      ((m >= 500 && m < 640 * 480 / 2)) && break
    done
    ms=$((($(date +%s%N) - started) / 1000000))
    ((m >= 500 && m < 640 * 480 / 2)) || fail "the new output $added is not the show's after ${ms} ms: $m lit pixels"
    still_running "$pid" "adding an output ended the display: $(cat "$WORK/err")"
    # One full screen per compositor.
    as_user "$LUMIVANTA" /s --settings-dir "$settings" 2>"$WORK/second" &
    second=$!
    wait_exit "$second" 5
    ((STATUS == 0)) || fail "a second full screen gave $STATUS: $(cat "$WORK/second")"
    still_running "$pid" "the second start ended the first display"
    key a
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "a key gave exit code $STATUS: $(cat "$WORK/err")"
    ;;

  xdg_shell)
    start_sway 640x480
    # A keyboard plugged in for the whole test, so that there is a focus to
    # lose (each wtype below is a keyboard of its own, gone when it ends).
    as_user wtype -s 600000 &
    for ending in key focus; do
      as_user env LUMIVANTA_WAYLAND_SHELL=xdg "$LUMIVANTA" /s --settings-dir "$settings" --stats 2>"$WORK/err" &
      pid=$!
      n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/xdg.png" "${SKY[@]}")
      ((n >= 50)) || fail "only $n lit pixels: $(cat "$WORK/err")"
      sleep 0.5
      still_running "$pid" "the full screen ended by itself: $(cat "$WORK/err")"
      if [[ $ending == key ]]; then
        key a
      else
        # Another workspace takes the keyboard away.
        sway_cmd workspace 2
      fi
      wait_exit "$pid" 5
      ((STATUS == 0)) || fail "ending by $ending gave exit code $STATUS: $(cat "$WORK/err")"
      grep -q "^window system: wayland (xdg-shell full screen, 1 output)" "$WORK/err" ||
        fail "--stats does not name the xdg-shell full screen: $(cat "$WORK/err")"
      sway_cmd workspace 1
    done
    ;;

  gl)
    start_sway 640x480
    as_user env LIBGL_ALWAYS_SOFTWARE=1 "$LUMIVANTA" /s --device gl --settings-dir "$settings" --stats \
      2>"$WORK/err" &
    pid=$!
    n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/gl.png" "${SKY[@]}")
    ((n >= 50 && n < 420 * 440 / 2)) || fail "GL shows $n lit pixels: $(cat "$WORK/err")"
    key a
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "a key gave exit code $STATUS: $(cat "$WORK/err")"
    grep -q "^device: gl (.*, into the window)" "$WORK/err" ||
      skip "EGL could not draw into the Wayland surface here: $(grep '^device' "$WORK/err")"
    ;;

  window)
    start_sway 640x480
    as_user env -u DISPLAY "$LUMIVANTA" --window 320x240 --settings-dir "$settings" 2>"$WORK/err" &
    pid=$!
    n=$(wait_shot_lit 50 12 HEADLESS-1 "$WORK/window.png")
    ((n >= 50)) || fail "the window shows only $n lit pixels: $(cat "$WORK/err")"
    still_running "$pid" "the window ended by itself: $(cat "$WORK/err")"
    key a
    sleep 0.5
    still_running "$pid" "a key other than q ended the window"
    key q
    wait_exit "$pid" 5
    ((STATUS == 0)) || fail "q gave exit code $STATUS: $(cat "$WORK/err")"
    ;;

  same_frames)
    need cc Xvfb
    cc -O2 -shared -fPIC -o "$WORK/fixed_clock.so" "$HOST_E2E_DIR/../../bench/frame_log.c" -ldl ||
      skip "cannot build the clock preload"
    chmod 0755 "$WORK/fixed_clock.so"
    # A sanitizer's runtime must come first among what is preloaded.
    preload="$WORK/fixed_clock.so"
    asan=$(ldd "$LUMIVANTA" | awk '/libasan/ { print $3 }')
    [[ -n "$asan" ]] && preload="$asan $preload"
    start_sway 1280x720
    as_user env LD_PRELOAD="$preload" LUMIVANTA_DUMP_FRAME="200:$out/wayland.png" \
      "$LUMIVANTA" /s --settings-dir "$settings" --device software 2>"$WORK/err" &
    pid=$!
    wait_file "$out/wayland.png" 30
    [[ -s "$out/wayland.png" ]] || fail "Wayland gave no frame 200: $(cat "$WORK/err")"
    key a
    wait_exit "$pid" 5

    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$WORK/xdisplay" 2>/dev/null &
    xvfb=$!
    wait_file "$WORK/xdisplay" 10
    DISPLAY=":$(head -n1 "$WORK/xdisplay")" LD_PRELOAD="$preload" \
      LUMIVANTA_DUMP_FRAME="200:$WORK/x11.png" "$LUMIVANTA" --root --settings-dir "$settings" \
      --device software 2>>"$WORK/err" &
    xpid=$!
    wait_file "$WORK/x11.png" 30
    kill -TERM "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    [[ -s "$WORK/x11.png" ]] || fail "X11 gave no frame 200: $(cat "$WORK/err")"
    # The frame-time meter (the bottom 20 rows) shows how long real frames
    # took, which no two runs share; everything else is the show's.
    d=$("$PROBE" png-equal "$out/wayland.png" "$WORK/x11.png" 0 0 1280 700) || fail "cannot compare the frames"
    [[ $d == "differ 0" ]] || fail "frame 200 on Wayland and on X11: $d pixels"
    (($(png_lit "$WORK/x11.png" 0 0 1280 700) > 100)) || fail "frame 200 is dark: nothing was compared"
    ;;

  *)
    fail "no case $case_name"
    ;;
esac
echo "PASS"
