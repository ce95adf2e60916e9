#!/usr/bin/env bash
# The outputs of headless runs (--png, --video, --state, --trace). A link at
# an output's name is replaced, never written through. A final name only
# ever holds a whole file, however the run ends: killed, or on a full disk;
# and the next run leaves none of the temporary files of killed ones. A FIFO
# without a reader, a name that cannot be replaced or an empty path fail the
# run before its first frame, and an ending signal is never lost in a wait.
# A video whose pipe reader leaves fails with a message.
source "$HOST_E2E_DIR/host_lib.sh"
need python3 mkfifo
trap 'chattr -i "$WORK/immutable/s.txt" 2>/dev/null; umount "$WORK/full" 2>/dev/null; cleanup' EXIT

run() { "$LUMIVANTA" --render "$1" --size 64x48 --settings-dir "$WORK/none" --quiet "${@:2}"; }
# The same in the background, as the process $! names.
start() { (exec "$LUMIVANTA" --render "$1" --size 64x48 --settings-dir "$WORK/none" --quiet "${@:2}") & }

# whole_pngs FILE...: prints the files that are not whole 8-bit RGB PNGs
# (signature, every chunk's CRC, IEND, the image data of the right size).
cat >"$WORK/whole_pngs.py" <<'EOF'
import struct, sys, zlib

def whole(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return False
    pos, idat, size = 8, b'', None
    while pos + 12 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or data[pos + 8 + length:pos + 12 + length] != struct.pack('>I', zlib.crc32(kind + body)):
            return False
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
            size = height * (1 + 3 * width)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            try:
                return size is not None and len(zlib.decompress(idat)) == size
            except zlib.error:
                return False
        pos += 12 + length
    return False

print(' '.join(p for p in sys.argv[1:] if not whole(p)))
EOF
whole_pngs() { python3 "$WORK/whole_pngs.py" "$@"; }
# temporaries DIR: the names there that no final name has.
temporaries() { find "$1" -mindepth 1 -maxdepth 1 -name '.*' -printf '%f '; }

# A process id that no process has.
gone_pid() { bash -c 'echo $$'; }

# Without /proc an unnamed temporary file cannot be given a name, so a run
# without it writes as on a file system that has no unnamed files: under
# temporary names, which a kill leaves behind.
start_noproc() {
  (exec unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$@"' \
    "$LUMIVANTA" --render "$1" --size 64x48 --settings-dir "$WORK/none" --quiet "${@:2}") &
}
modes=start
if unshare -m sh -c 'mount -t tmpfs none /proc' 2>/dev/null; then
  modes="start start_noproc"
else
  echo "note: no mount namespace here, so no runs without /proc"
fi

# --- A link at an output's name is replaced; its target stays as it was.
echo outside >"$WORK/outside.was"
# output | options | the name that holds the link
cases=(
  "a frame|--png $WORK/links|$WORK/links/frame-000001.png"
  "an .mkv video|--video $WORK/links/v.mkv|$WORK/links/v.mkv"
  "an .mp4 video|--video $WORK/links/v.mp4|$WORK/links/v.mp4"
  "the state|--state $WORK/links/s.txt|$WORK/links/s.txt"
  "the trace|--trace $WORK/links/t.txt|$WORK/links/t.txt"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what options name <<<"$entry"
  rm -rf "$WORK/links"
  mkdir "$WORK/links"
  cp "$WORK/outside.was" "$WORK/outside"
  ln -s "$WORK/outside" "$name"
  # shellcheck disable=SC2086
  run 2 $options 2>"$WORK/err" </dev/null || fail "a link at $what: exit $?: $(cat "$WORK/err")"
  cmp -s "$WORK/outside" "$WORK/outside.was" || fail "a link at $what: its target was written through"
  [[ -f $name && ! -L $name && -s $name ]] || fail "a link at $what: $(ls -l "$name")"
  [[ $what != "a frame" || -z $(whole_pngs "$name") ]] || fail "a link at $what: the frame is not whole"
  [[ -z $(temporaries "$WORK/links") ]] || fail "a link at $what: left $(temporaries "$WORK/links")"
done

# --- A FIFO without a reader fails the run at once; a SIGTERM that comes
# while the run would wait for a reader is not lost either.
# output | options | the FIFO | message
cases=(
  "a frame|--png $WORK/ff|$WORK/ff/frame-000002.png|cannot write $WORK/ff/frame-000002.png: not a regular file"
  "the video|--png $WORK/ff --video $WORK/ff/v.mkv|$WORK/ff/v.mkv|cannot write $WORK/ff/v.mkv: the FIFO has no reader"
  "the state|--png $WORK/ff --state $WORK/ff/s.txt|$WORK/ff/s.txt|cannot write $WORK/ff/s.txt: not a regular file"
  "the trace|--png $WORK/ff --trace $WORK/ff/t.txt|$WORK/ff/t.txt|cannot write $WORK/ff/t.txt: not a regular file"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what options fifo message <<<"$entry"
  rm -rf "$WORK/ff"
  mkdir "$WORK/ff"
  mkfifo "$fifo"
  # shellcheck disable=SC2086
  start 3 $options 2>"$WORK/err" </dev/null
  pid=$!
  sleep 0.5
  kill -TERM "$pid" 2>/dev/null
  wait_exit "$pid" 2
  [[ $STATUS == 1 ]] || fail "a FIFO as $what: exit $STATUS, not 1: $(cat "$WORK/err")"
  grep -qF -- "$message" "$WORK/err" || fail "a FIFO as $what: no '$message': $(cat "$WORK/err")"
  [[ -p $fifo ]] || fail "a FIFO as $what: the FIFO was replaced"
  [[ ! -e $WORK/ff/frame-000001.png ]] || fail "a FIFO as $what: a frame was drawn first"
done

# A reader that takes nothing holds the run up, as any full pipe does, but
# SIGTERM still ends it.
mkfifo "$WORK/stall.mkv"
exec {stall}<>"$WORK/stall.mkv"  # a reader that never reads
"$LUMIVANTA" --render 100000 --size 320x240 --seed 20261222 --settings-dir "$WORK/none" --quiet \
  --png "$WORK/stall" --video "$WORK/stall.mkv" 2>"$WORK/err" </dev/null &
pid=$!
count=-1
for ((i = 0; i < 100; i++)); do  # until no frame comes for half a second
  sleep 0.5
  now=$(find "$WORK/stall" -name 'frame-*' 2>/dev/null | wc -l)
  ((now > 0 && now == count)) && break
  count=$now
done
((now > 0 && now == count)) || fail "a reader that takes nothing: the run never waited for it"
kill -TERM "$pid"
wait_exit "$pid" 2
exec {stall}>&-
[[ $STATUS == 143 ]] || fail "SIGTERM while the video's reader takes nothing: exit $STATUS: $(cat "$WORK/err")"
grep -qF "stall.mkv: the reader of the pipe took nothing more" "$WORK/err" || fail "no message: $(cat "$WORK/err")"

# --- The reader of the video's pipe leaves: the run fails with a message,
# not killed by SIGPIPE.
mkfifo "$WORK/gone.mkv"
head -c 1 "$WORK/gone.mkv" >/dev/null &
reader=$!
sleep 0.2  # the reader waits in its open
status=0
run 30 --png "$WORK/gone" --video "$WORK/gone.mkv" 2>"$WORK/err" </dev/null || status=$?
wait "$reader"
[[ $status == 1 ]] || fail "the video's reader left: exit $status, not 1: $(cat "$WORK/err")"
grep -qF "gone.mkv: cannot " "$WORK/err" && grep -qF "Broken pipe" "$WORK/err" ||
  fail "the video's reader left: no message: $(cat "$WORK/err")"

# --- An empty path is a bad value.
for option in png state trace; do
  status=0
  "$LUMIVANTA" --render 1 --settings-dir "$WORK/none" "--$option" "" >/dev/null 2>"$WORK/err" || status=$?
  want="not a file name"
  [[ $option == png ]] && want="not a directory"
  [[ $status == 255 ]] || fail "--$option \"\": exit $status, not 255"
  grep -qF -- "--$option: $want \"\"" "$WORK/err" || fail "--$option \"\": $(head -n1 "$WORK/err")"
done

# --- A state file that cannot be replaced fails the run before its first
# frame, and stays as it was.
chmod 755 "$WORK"
mkdir -m 777 "$WORK/early"
as_nobody=
command -v setpriv >/dev/null && [[ $(id -u) == 0 ]] && as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
mkdir -m 555 "$WORK/read-only"
mkdir -m 1777 "$WORK/sticky"
echo earlier >"$WORK/sticky/s.txt"
mkdir "$WORK/immutable"
echo earlier >"$WORK/immutable/s.txt"
immutable=
chattr +i "$WORK/immutable/s.txt" 2>/dev/null && immutable=1
# case | who runs it | the state file | message
cases=(
  "a read-only folder|nobody|$WORK/read-only/s.txt|Permission denied"
  "another user's file in a sticky folder|nobody|$WORK/sticky/s.txt|Operation not permitted"
  "an immutable file|us|$WORK/immutable/s.txt|Operation not permitted"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what who state message <<<"$entry"
  runner=
  if [[ $who == nobody ]]; then
    [[ -n $as_nobody ]] || { echo "note: skipped '$what', which needs root and setpriv"; continue; }
    runner=$as_nobody
  fi
  [[ $what != "an immutable file" || -n $immutable ]] || { echo "note: skipped '$what': no chattr +i here"; continue; }
  rm -rf "$WORK/early/frames"
  status=0
  $runner "$LUMIVANTA" --render 20 --size 64x48 --settings-dir "$WORK/none" --quiet --png "$WORK/early/frames" \
    --state "$state" 2>"$WORK/err" </dev/null || status=$?
  [[ $status == 1 ]] || fail "--state into $what: exit $status, not 1: $(cat "$WORK/err")"
  grep -qF "cannot write $state: $message" "$WORK/err" || fail "--state into $what: $(cat "$WORK/err")"
  [[ ! -e $WORK/early/frames/frame-000001.png ]] || fail "--state into $what: frames were drawn first"
  [[ ! -e $state || $(cat "$state") == earlier ]] || fail "--state into $what: the file changed"
done
[[ -n $immutable ]] && chattr -i "$WORK/immutable/s.txt"

# --- A full disk: the run stops with its message; the frames before stay
# whole, the cut one and the unfinished video take no place.
mkdir "$WORK/full"
if mount -t tmpfs -o size=2m tmpfs "$WORK/full" 2>/dev/null; then
  status=0
  "$LUMIVANTA" --render 400 --size 320x240 --seed 20261222 --settings-dir "$WORK/none" --quiet \
    --png "$WORK/full/frames" 2>"$WORK/err" </dev/null || status=$?
  [[ $status == 1 ]] || fail "frames on a full disk: exit $status: $(cat "$WORK/err")"
  grep -qE "cannot write $WORK/full/frames/frame-[0-9]+\.png: .*No space left on device" "$WORK/err" ||
    fail "frames on a full disk: $(cat "$WORK/err")"
  cut=$(whole_pngs "$WORK"/full/frames/frame-*.png)
  [[ -z $cut ]] || fail "frames on a full disk: cut frames $cut"
  [[ -z $(temporaries "$WORK/full/frames") ]] || fail "frames on a full disk: left $(temporaries "$WORK/full/frames")"
  rm -rf "$WORK/full/frames"
  dd if=/dev/zero of="$WORK/full/filler" bs=1k count=1800 2>/dev/null
  used=$(df -k --output=used "$WORK/full" | tail -n1)
  status=0
  "$LUMIVANTA" --render 400 --size 320x240 --seed 20261222 --settings-dir "$WORK/none" --quiet \
    --video "$WORK/full/v.mkv" 2>"$WORK/err" </dev/null || status=$?
  [[ $status == 1 ]] || fail "a video on a full disk: exit $status: $(cat "$WORK/err")"
  grep -qF "v.mkv: cannot write the video: No space left on device" "$WORK/err" ||
    fail "a video on a full disk: $(cat "$WORK/err")"
  [[ $(ls -A "$WORK/full") == filler ]] || fail "a video on a full disk left: $(ls -A "$WORK/full")"
  [[ $(df -k --output=used "$WORK/full" | tail -n1) == "$used" ]] || fail "a video on a full disk: its space is kept"
  umount "$WORK/full"
else
  echo "note: cannot mount a small tmpfs here, so no full disk"
fi

# --- Runs killed at random moments leave no cut frame and no cut state;
# the temporary files of killed runs (planted ones of a process that is
# gone, and any the kills left) are gone after the next run.
mkdir -p "$WORK/killed"
run 1 --state "$WORK/expected-state.txt" </dev/null || fail "the state of one frame: exit $?"
for mode in $modes; do
  for ((k = 0; k < 20; k++)); do
    $mode 100000 --png "$WORK/killed/frames" </dev/null 2>/dev/null
    pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 250 + 50)))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    shopt -s nullglob
    frames=("$WORK"/killed/frames/frame-*.png)
    shopt -u nullglob
    ((${#frames[@]} > 0)) || continue
    cut=$(whole_pngs "${frames[@]}")
    [[ -z $cut ]] || fail "$mode: a kill left cut frames: $cut"
  done
  for ((k = 0; k < 30; k++)); do
    $mode 1 --state "$WORK/killed/s.txt" </dev/null 2>/dev/null
    pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 18 + 2)))"  # a run of one frame takes some 15 ms
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [[ ! -e $WORK/killed/s.txt ]] || cmp -s "$WORK/killed/s.txt" "$WORK/expected-state.txt" ||
      fail "$mode: a kill left a cut state file"
  done
  echo "$mode: temporary files the kills left: $(temporaries "$WORK/killed" | wc -w) beside the state," \
    "$(temporaries "$WORK/killed/frames" | wc -w) beside the frames"
done
dead=$(gone_pid)
for name in killed/.s.txt killed/.t.txt killed/.v.mkv killed/frames/.frame-000001.png killed/frames/.frame-000009.png; do
  echo cut >"$WORK/$name.$dead.0.tmp"
done
run 2 --png "$WORK/killed/frames" --state "$WORK/killed/s.txt" --trace "$WORK/killed/t.txt" \
  --video "$WORK/killed/v.mkv" </dev/null || fail "the run after the kills: exit $?"
left="$(temporaries "$WORK/killed")$(temporaries "$WORK/killed/frames")"
[[ -z $left ]] || fail "the run after the kills left $left"
echo "PASS"
