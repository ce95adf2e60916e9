#!/usr/bin/env bash
# Short of address space (prlimit --as): a render that cannot have its
# surfaces, or the thread of its video encoder, ends with a message and exit
# code 1, leaving the files as they were; one that has room for its surfaces
# but not for the stacks of all the drawing threads asked for draws the same
# frames on those it could make.
source "$HOST_E2E_DIR/host_lib.sh"
need prlimit cmp
# The sanitizers reserve terabytes of address space at start.
ldd "$LUMIVANTA" | grep -qE 'lib(asan|tsan)' && skip "built with a sanitizer"

size=4096x4096  # 64 MiB a surface
mib=$((1 << 20))

# render LIMIT_MIB THREADS DIR: a 3-frame render under the limit into DIR
# (frames in DIR/png, the state in DIR/state); its exit status in $STATUS.
render() {
  local limit=$1 threads=$2 dir=$3
  mkdir -p "$dir/png"
  STATUS=0
  (cd "$dir" && prlimit --as=$((limit * mib)) "$LUMIVANTA" --render 3 --size "$size" --seed 7 \
    --threads "$threads" --png png --state state --settings-dir "$WORK/settings" --quiet) \
    >"$dir/out" 2>"$dir/err" || STATUS=$?
}

# The least address space, to a MiB, that a render on one thread needs.
lo=16
hi=1024
render "$hi" 1 "$WORK/probe"
((STATUS == 0)) || fail "a render in $hi MiB gave status $STATUS: $(cat "$WORK/probe/err")"
while ((hi - lo > 1)); do
  mid=$(((lo + hi) / 2))
  rm -rf "$WORK/probe"
  render "$mid" 1 "$WORK/probe"
  if ((STATUS == 0)); then hi=$mid; else lo=$mid; fi
done
needed=$hi
echo "a render on one thread needs $needed MiB"
render 4096 1 "$WORK/reference"
((STATUS == 0)) || fail "the reference render gave status $STATUS: $(cat "$WORK/reference/err")"

# 32 MiB short of the need: no room for a 64 MiB surface.
dir="$WORK/short"
mkdir -p "$dir"
echo "the state before" >"$dir/state"
render $((needed - 32)) 1 "$dir"
((STATUS == 1)) || fail "a render without room for its surfaces gave status $STATUS, not 1: $(cat "$dir/err")"
grep -qx 'lumivanta: out of memory' "$dir/err" || fail "no 'out of memory' message: $(cat "$dir/err")"
[[ $(cat "$dir/state") == "the state before" ]] || fail "the state file changed: $(head -c 200 "$dir/state")"
leftovers=$(cd "$dir" && find . -mindepth 1 ! -name state ! -name out ! -name err ! -name png ! -path './png/*' -print)
[[ -z "$leftovers" ]] || fail "files left behind: $leftovers"
[[ -z $(ls -A "$dir/png") ]] || fail "frames were written: $(ls "$dir/png")"

# Room for the surfaces, but not for the 7 more stacks of 8 MiB that eight
# threads take: drawn on the calling thread alone, then on a worker or two.
for extra in 4 20; do
  dir="$WORK/threads-$extra"
  render $((needed + extra)) 8 "$dir"
  ((STATUS == 0)) || fail "--threads 8 in $extra MiB over the need gave status $STATUS: $(cat "$dir/err")"
  [[ ! -s "$dir/err" ]] || fail "--threads 8 in $extra MiB over the need said: $(cat "$dir/err")"
  cmp -s "$dir/state" "$WORK/reference/state" || fail "--threads 8 in $extra MiB over the need: another state"
  for frame in "$WORK"/reference/png/*.png; do
    cmp -s "$frame" "$dir/png/${frame##*/}" || fail "--threads 8 in $extra MiB over the need: ${frame##*/} differs"
  done
done

# Stacks of 4 GiB (a thread's is the soft stack limit) in 2 GiB: room for
# everything but a thread, here the video encoder's.
dir="$WORK/video"
mkdir -p "$dir"
if "$LUMIVANTA" --render 1 --size 64x64 --video "$dir/probe.mp4" --settings-dir "$WORK/settings" --quiet 2>"$dir/err"; then
  echo "the video before" >"$dir/out.mp4"
  STATUS=0
  prlimit --stack=$((4096 * mib)) --as=$((2048 * mib)) "$LUMIVANTA" --render 3 --size 256x256 \
    --video "$dir/out.mp4" --settings-dir "$WORK/settings" --quiet 2>"$dir/err" || STATUS=$?
  ((STATUS == 1)) || fail "a video without room for its thread gave status $STATUS, not 1: $(cat "$dir/err")"
  grep -q '^lumivanta: cannot start a thread: ' "$dir/err" || fail "no 'cannot start a thread' message: $(cat "$dir/err")"
  [[ $(cat "$dir/out.mp4") == "the video before" ]] || fail "the video file changed"
else
  echo "no video encoder here ($(cat "$dir/err")): the encoder's thread is not tried"
fi
echo "PASS"
