#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test,
# then builds and runs them once more under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer. The device and headless tests
# run twice more: with the SIMD pipelines switched off (the scalar reference
# draws the same pixels) and under ThreadSanitizer (the threaded device, and
# the program under a storm of signals).
# Then clang builds everything and runs the unit tests, and the settings file
# and the command line are fuzzed for a minute each (FUZZ_SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=${JOBS:-$(nproc)}
scripts/build.sh build -DLUMIVANTA_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package: built, installed with apt-get, checked and removed.
PACKAGE_BUILD_DIR=build tests/package/round_trip.sh
scripts/build.sh build-sanitize -DLUMIVANTA_WERROR=ON -DLUMIVANTA_SANITIZE=ON -DLUMIVANTA_BENCH=OFF
# Leaks fail a test, but for those of system libraries that tests/lsan.supp
# names (an absolute path: the Wayland tests run the program as another user).
# Two kinds of test run without leak checks: those through Mesa, whose
# eglTerminate unloads a driver that still holds memory (its leaks then have
# no library name to match), and SDL's windows on Wayland, where SDL leaks
# its Wayland proxies (suppressing libwayland-client would hide our own
# client's). The GL device's 1200-frame comparison runs once, above; its
# single draws and end-to-end runs go through the GL code under the
# sanitizers too.
sanitizer_options=(UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0")
unchecked_leaks='^(GlDevice\.|e2e\.gl\.|e2e\.wayland\.(gl|window|dialog)$)'
env "${sanitizer_options[@]}" ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E "$unchecked_leaks"
env "${sanitizer_options[@]}" ASAN_OPTIONS=detect_leaks=0 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -R "$unchecked_leaks" -E '^GlDevice\.HeadlessRuns'

# Configures DIR with the given CMake arguments and builds the device and
# headless test programs alone.
build_device_tests() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANTA_WERROR=ON -DLUMIVANTA_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target platform_tests render_tests
}
device_tests='^(PngFile|Raster[A-Za-z]*|SoftwareDriver|SoftwareDevice|TraceDriver|HeadlessRun|ThreadedDevice)\.'
# The screen-sized thread runs take minutes on the scalar pipeline and under
# ThreadSanitizer; the small ones exercise the same code and threads.
screen_sized='^ThreadedDevice\.ScreenSizes'
build_device_tests build-scalar -DLUMIVANTA_SIMD=OFF
ctest --test-dir build-scalar --output-on-failure -j "$jobs" -R "$device_tests" -E "$screen_sized"
# On x86-64: the rasteriser built for aarch64, where it has only the scalar
# pipeline, draws under qemu exactly the pixels of the SIMD build here.
if [[ $(uname -m) == x86_64 ]]; then
  raster=(src/platform/device/raster.cpp src/platform/device/raster_walk.cpp src/platform/device/raster_planes.cpp
          src/platform/device/raster_clip.cpp src/platform/device/span_reference.cpp src/platform/device/uniform_tiles.cpp
          tests/platform/device/random_scene_digest.cpp)
  flags=(-std=c++20 -O2 -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -Isrc)
  mkdir -p build-aarch64
  aarch64-linux-gnu-g++ "${flags[@]}" -DLUMIVANTA_SIMD=0 -static "${raster[@]}" \
    src/platform/device/span_scalar_only.cpp -o build-aarch64/random_scene_digest
  g++ "${flags[@]}" -DLUMIVANTA_SIMD=1 "${raster[@]}" src/platform/device/span_sse2.cpp \
    src/platform/device/span_avx2.cpp -o build-aarch64/random_scene_digest_x86_64
  aarch64=$(qemu-aarch64 build-aarch64/random_scene_digest)
  native=$(build-aarch64/random_scene_digest_x86_64)
  if [[ "$aarch64" != "$native" ]]; then
    echo "the aarch64 rasteriser drew other pixels: digest $aarch64, x86-64 $native" >&2
    exit 1
  fi
  echo "aarch64 rasteriser under qemu: same pixels as x86-64 ($native)"
fi

# ThreadSanitizer: the threaded device.
build_device_tests build-tsan -DLUMIVANTA_TSAN=ON
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$device_tests" \
  -E "$screen_sized"
# The program itself under ThreadSanitizer: a storm of SIGUSR1 at a display
# drawing on worker threads.
cmake --build build-tsan -j "$jobs" --target lumivanta host_x_probe
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -R '^e2e\.host\.signal_storm$'

# clang: the whole program with its tests and the fuzz targets; the unit
# tests run.
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DLUMIVANTA_WERROR=ON -DLUMIVANTA_BENCH=OFF -DLUMIVANTA_FUZZ=ON >/dev/null
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -L unit -E "$screen_sized"

# The fuzz targets, each for FUZZ_SECONDS from its seeds, with its dictionary;
# a finding is written to crash-* here.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
fuzz() {
  local target=$1 name=$2
  mkdir "$corpus/$name"
  build-clang/"$target" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
    -dict=tests/fuzz/"$name".dict "$corpus/$name" tests/fuzz/"$name"_corpus
}
fuzz settings_file_fuzz settings
fuzz command_line_fuzz command_line
