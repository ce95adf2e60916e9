#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# only those that are missing. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libxext-dev libxinerama-dev libfreetype-dev libfontconfig-dev libpng-dev
  libavformat-dev libavcodec-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgles-dev
  libwayland-dev libwayland-bin wayland-protocols
  fonts-ipafont-gothic fonts-dejavu-core fonts-dejavu-extra
)
if [[ "${1:-}" == "--test" ]]; then
  # End-to-end tests drive real windows under a virtual X server.
  packages+=(xvfb xauth xdotool x11-utils x11-apps xserver-xephyr)
  # The Wayland back end is tried under sway's headless back end (with
  # XWayland for X clients), with grim for screenshots and wtype for keys.
  packages+=(sway grim wtype xwayland)
  # The settings file's fuzzer: clang with its libFuzzer and sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
  # The pane test reads the xscreensaver XML; the package round trip builds,
  # checks and installs a .deb.
  packages+=(libxml2-utils dpkg-dev fakeroot lintian desktop-file-utils binutils)
  # Video files are checked with ffprobe and ffmpeg.
  packages+=(ffmpeg)
  # The GL device is compared with the software device on Mesa's llvmpipe.
  packages+=(libegl1 libegl-mesa0 libgl1-mesa-dri)
  # The rasteriser is also built for aarch64 and run under qemu.
  [[ $(uname -m) == x86_64 ]] && packages+=(g++-aarch64-linux-gnu qemu-user)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
