#!/usr/bin/env bash
# Installs what is missing, builds, and runs the display: in a desktop window
# when there is an X display, otherwise 300 headless frames into frames/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [[ -n "${DISPLAY:-}" ]]; then
  exec build/lumivanta --window "$@"
else
  mkdir -p frames
  build/lumivanta --render 300 --png frames "$@"
  echo "No X display: wrote 300 frames to $(pwd)/frames/"
fi
