#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test,
# then builds and runs them once more under AddressSanitizer and
# UndefinedBehaviorSanitizer. The device and headless tests run twice more:
# with the SIMD pipelines switched off (the scalar reference draws the same
# pixels) and under ThreadSanitizer (the threaded device). Last, the settings
# file is fuzzed for a minute (FUZZ_SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=${JOBS:-$(nproc)}
scripts/build.sh build -DLUMIVANTA_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package: built, installed with apt-get, checked and removed.
PACKAGE_BUILD_DIR=build tests/package/round_trip.sh
scripts/build.sh build-sanitize -DLUMIVANTA_WERROR=ON -DLUMIVANTA_SANITIZE=ON -DLUMIVANTA_BENCH=OFF
# The GL device's 1200-frame comparison runs once, above; its single draws
# and end-to-end runs go through the GL code under the sanitizers too.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E '^GlDevice\.HeadlessRuns'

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
build_device_tests build-tsan -DLUMIVANTA_TSAN=ON
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$device_tests" \
  -E "$screen_sized"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DLUMIVANTA_FUZZ=ON -DLUMIVANTA_TESTS=OFF \
  -DLUMIVANTA_BENCH=OFF -DLUMIVANTA_WERROR=ON >/dev/null
cmake --build build-fuzz --target settings_file_fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build-fuzz/settings_file_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
  -dict=tests/fuzz/settings.dict "$corpus" tests/fuzz/settings_corpus
