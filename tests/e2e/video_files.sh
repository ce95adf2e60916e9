#!/usr/bin/env bash
# Videos of headless runs, checked with ffprobe: container and codec, frame
# count, size (odd sides rounded up), exact frame rate; the first and last
# decoded frames against the PNGs of the same run.
source "$HOST_E2E_DIR/host_lib.sh"
source "$HOST_E2E_DIR/video_lib.sh"

mkdir -p "$WORK/slow"
printf 'FrameRate=2\r\n' >"$WORK/slow/Q-LV2.ini"

# file | size | settings | frames | expected probe (codec size pix_fmt r_frame_rate avg_frame_rate frames)
cases=(
  "a.mp4|160x90|none|12|h264 160x90 yuv420p 100/3 100/3 12"
  "b.webm|160x90|none|12|vp9 160x90 yuv420p 100/3 100/3 12"
  "odd.mkv|161x91|none|12|h264 162x92 yuv420p 100/3 100/3 12"
  "slow.mp4|96x64|slow|9|h264 96x64 yuv420p 100/9 100/9 9"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file size settings frames want <<<"$entry"
  rm -rf "$WORK/png"
  "$LUMIVANTA" --render "$frames" --size "$size" --seed 7 --settings-dir "$WORK/$settings" \
    --png "$WORK/png" --video "$WORK/$file" >"$WORK/out" 2>"$WORK/err" </dev/null ||
    fail "$file: exit $?: $(cat "$WORK/err")"
  [[ ! -s "$WORK/err" ]] || fail "$file: wrote to standard error, which is no terminal: $(cat "$WORK/err")"
  got=$(probe "$WORK/$file")
  [[ "$got" == "$want" ]] || fail "$file: probe gave '$got', not '$want'"
  width=${size%x*} height=${size#*x}
  for n in 1 "$frames"; do
    db=$(psnr "$WORK/$file" $((n - 1)) "$WORK/png/$(printf 'frame-%06d.png' "$n")" "$width" "$height")
    echo "$file frame $n: $db dB"
    at_least "$db" 38 || fail "$file: frame $n has a PSNR of '$db' dB against its PNG, below 38"
  done
done

# The index of an .mp4 comes before its data, so it plays while it loads.
moov=$(LC_ALL=C grep -obUa moov "$WORK/a.mp4" | head -n1 | cut -d: -f1)
mdat=$(LC_ALL=C grep -obUa mdat "$WORK/a.mp4" | head -n1 | cut -d: -f1)
[[ -n $moov && -n $mdat && $moov -lt $mdat ]] || fail "a.mp4: moov at '$moov' is not before mdat at '$mdat'"
echo "PASS"
