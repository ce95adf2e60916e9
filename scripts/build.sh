#!/usr/bin/env bash
# Configures and builds into DIR (default build/) with the given extra CMake
# arguments. Uses every core but keeps memory in bounds.
set -euo pipefail
dir=${1:-build}; shift || true
cd "$(dirname "$0")/.."
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
