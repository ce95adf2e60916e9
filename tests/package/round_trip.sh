#!/usr/bin/env bash
# The Debian package from scripts/package.sh: installs it with apt-get,
# checks that every file is in place and that the xscreensaver hack runs,
# then removes it again. Needs root (or sudo); leaves an installed lumivanta
# that it did not install alone and says so. PACKAGE_BUILD_DIR (see
# scripts/package.sh) packages an existing build.
set -euo pipefail
cd "$(dirname "$0")/../.."
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "round_trip: needs root or sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
if dpkg-query -W -f='${Status}' lumivanta 2>/dev/null | grep -q "install ok installed"; then
  echo "round_trip: a lumivanta package is installed already; not touching it (skipped)"
  exit 0
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$(scripts/package.sh "$out" | tail -1)
[[ $deb == *"/lumivanta_"*"_$(dpkg --print-architecture).deb" ]] || { echo "round_trip: unexpected package name $deb" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
cleanup() { "${sudo_cmd[@]}" apt-get remove -y -qq lumivanta >/dev/null || true; rm -rf "$out"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for f in /usr/bin/lumivanta /usr/libexec/xscreensaver/lumivanta /usr/share/xscreensaver/config/lumivanta.xml \
         /usr/share/applications/screensavers/lumivanta.desktop /usr/share/man/man6/lumivanta.6.gz \
         /usr/share/doc/lumivanta/copyright; do
  [[ -e $f ]] || fail "$f missing"
done
file_of() { LC_ALL=C readelf -S "$1" 2>/dev/null | grep -c '\.debug_\|\.symtab' || true; }
[[ $(file_of /usr/bin/lumivanta) -eq 0 ]] || fail "/usr/bin/lumivanta is not stripped"
[[ $(readlink -f /usr/libexec/xscreensaver/lumivanta) == /usr/bin/lumivanta ]] || fail "the hack is not the program"
/usr/libexec/xscreensaver/lumivanta --help | grep -q -- "--quality" || fail "the hack's --help"
[[ $(/usr/bin/lumivanta --version) == "lumivanta $(dpkg-query -W -f='${Version}' lumivanta)" ]] || fail "--version"
for dep in fonts-ipafont-gothic fonts-dejavu-core libsdl2-2.0-0; do
  dpkg-query -W -f='${Depends}' lumivanta | grep -q "$dep" || fail "no dependency on $dep"
done
if command -v desktop-file-validate >/dev/null; then
  report=$(desktop-file-validate /usr/share/applications/screensavers/lumivanta.desktop) || fail "desktop entry: $report"
fi
command -v xmllint >/dev/null && { xmllint --noout /usr/share/xscreensaver/config/lumivanta.xml || fail "pane XML"; }
zcat /usr/share/man/man6/lumivanta.6.gz | grep -q '^\.SH EXIT STATUS' || fail "man page without EXIT STATUS"

"${sudo_cmd[@]}" apt-get remove -y -qq lumivanta >/dev/null
trap 'rm -rf "$out"' EXIT
[[ ! -e /usr/bin/lumivanta && ! -e /usr/libexec/xscreensaver/lumivanta ]] || fail "files left after removal"
echo "package round trip: $(basename "$deb"), $failures failures"
[[ $failures -eq 0 ]]
