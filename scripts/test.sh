#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test,
# then builds and runs them once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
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
