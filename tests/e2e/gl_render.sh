#!/usr/bin/env bash
# --device gl headless: the frames come out through OpenGL and through
# OpenGL ES, --stats names the device, the trace and the state are those of
# the software device, and a GL that cannot be loaded ends the run with the
# device-creation message.
source "$HOST_E2E_DIR/host_lib.sh"
unset DISPLAY

# api forced | what --stats must name
for entry in "|OpenGL 3.3 core" "gles|OpenGL ES 3.0"; do
  IFS='|' read -r api name <<<"$entry"
  out="$WORK/png-$api"
  LUMIVANTA_GL_API=$api "$LUMIVANTA" --device gl --render 30 --size 320x200 --png "$out" --quiet --stats \
    --settings-dir "$WORK/settings" 2>"$WORK/err" || {
    grep -q "the GL device cannot be made" "$WORK/err" && skip "no GL here: $(cat "$WORK/err")"
    fail "--device gl ($api) failed: $(cat "$WORK/err")"
  }
  n=$(find "$out" -name 'frame-*.png' | wc -l)
  ((n == 30)) || fail "--device gl ($api) wrote $n frames, not 30"
  grep -q "^device: gl (.*$name, read back)" "$WORK/err" || fail "--stats does not name $name: $(cat "$WORK/err")"
  # The title card's text comes in: frames change, and do not compress to nothing.
  cmp -s "$out/frame-000001.png" "$out/frame-000030.png" && fail "--device gl ($api): frames 1 and 30 are the same"
  size=$(stat -c %s "$out/frame-000030.png")
  ((size > 3000)) || fail "--device gl ($api): frame 30 is only $size bytes"
done

# The calls come from the display whichever device draws them.
for device in gl software; do
  "$LUMIVANTA" --device $device --render 20 --size 320x200 --trace "$WORK/trace-$device" --state "$WORK/state-$device" \
    --quiet --settings-dir "$WORK/settings" || fail "--device $device with --trace failed"
done
cmp -s "$WORK/trace-gl" "$WORK/trace-software" || fail "the GL device's trace differs"
cmp -s "$WORK/state-gl" "$WORK/state-software" || fail "the GL device's state dump differs"

# No usable libEGL: the forced device says the device cannot be made.
mkdir -p "$WORK/lib"
: >"$WORK/lib/libEGL.so.1"
status=0
LD_LIBRARY_PATH="$WORK/lib" "$LUMIVANTA" --device gl --render 3 --quiet --settings-dir "$WORK/settings" \
  2>"$WORK/err" || status=$?
((status == 1)) || fail "without libEGL --device gl gave status $status"
grep -q "どうやら3Dデバイスが存在しないようですよ" "$WORK/err" || fail "no device message: $(cat "$WORK/err")"
grep -q "libegl1" "$WORK/err" || fail "the message does not say what to install: $(cat "$WORK/err")"
# Auto goes on in software.
LD_LIBRARY_PATH="$WORK/lib" "$LUMIVANTA" --render 3 --quiet --stats --settings-dir "$WORK/settings" 2>"$WORK/err" ||
  fail "without libEGL auto failed: $(cat "$WORK/err")"
grep -q "^device: software" "$WORK/err" || fail "auto does not say it drew in software: $(cat "$WORK/err")"
echo "PASS"
