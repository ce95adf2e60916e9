#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test,
# then builds and runs them once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes the settings file for a minute
# (FUZZ_SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=${JOBS:-$(nproc)}
scripts/build.sh build -DLUMIVANTA_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package: built, installed with apt-get, checked and removed.
PACKAGE_BUILD_DIR=build tests/package/round_trip.sh
scripts/build.sh build-sanitize -DLUMIVANTA_WERROR=ON -DLUMIVANTA_SANITIZE=ON -DLUMIVANTA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DLUMIVANTA_FUZZ=ON -DLUMIVANTA_TESTS=OFF \
  -DLUMIVANTA_BENCH=OFF -DLUMIVANTA_WERROR=ON >/dev/null
cmake --build build-fuzz --target settings_file_fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build-fuzz/settings_file_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
  -dict=tests/fuzz/settings.dict "$corpus" tests/fuzz/settings_corpus
