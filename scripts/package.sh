#!/usr/bin/env bash
# Builds the Debian package lumivanta_<version>_<arch>.deb into OUTDIR
# (default: the checkout), from its own build directory without tests (or
# from an already configured build directory named by PACKAGE_BUILD_DIR):
# /usr/bin/lumivanta (stripped), its link in /usr/libexec/xscreensaver, the
# xscreensaver pane, the desktop entry, the man page (gzipped), copyright
# and changelog. Dependencies come from dpkg-shlibdeps, plus the fonts.
# Prints the path of the package. Needs dpkg-dev and fakeroot; runs lintian
# when it is installed and fails on any error it reports.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
outdir=$(realpath -m "${1:-$top}")
build=$(realpath -m "${PACKAGE_BUILD_DIR:-$top/build-package}")

for tool in dpkg-shlibdeps dpkg-deb fakeroot strip; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing: apt-get install dpkg-dev fakeroot binutils" >&2; exit 1; }
done

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DLUMIVANTA_TESTS=OFF -DLUMIVANTA_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target lumivanta -j "${JOBS:-$(nproc)}" >/dev/null

version=$(sed -n 's/^project(lumivanta VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
root=$build/deb-root
rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/lumivanta"
gzip -9nf "$root/usr/share/man/man6/lumivanta.6"
doc=$root/usr/share/doc/lumivanta
install -d "$doc"
install -m 644 data/debian/copyright "$doc/copyright"
maintainer="Lumivanta maintainers <maintainers@lumivanta.invalid>"
{
  echo "lumivanta ($version) unstable; urgency=medium"
  echo
  echo "  * Package built from the Lumivanta sources."
  echo
  echo " -- $maintainer  $(date -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n > "$doc/changelog.gz"

# dpkg-shlibdeps wants a source tree around it: give it a minimal one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: lumivanta\n\nPackage: lumivanta\nArchitecture: any\n' > "$scratch/debian/control"
depends=$(cd "$scratch" && dpkg-shlibdeps -O "$root/usr/bin/lumivanta" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# --video opens FFmpeg's libraries at run time, so dpkg-shlibdeps cannot see
# them: recommend the packages of the versions it was built against.
recommends=$(for lib in libavformat libavcodec libavutil; do
  printf '%s%s, ' "$lib" "$(pkg-config --modversion "$lib" | cut -d. -f1)"
done)
recommends=${recommends%, }

install -d "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" -e "s|@RECOMMENDS@|$recommends|" data/debian/control.in > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +

mkdir -p "$outdir"
deb=$outdir/lumivanta_${version}_${arch}.deb
fakeroot dpkg-deb --build -Zxz --root-owner-group "$root" "$deb" >/dev/null

if command -v lintian >/dev/null; then
  # Errors fail the build; warnings are shown.
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v "running with root privileges" <<<"$report" >&2 || true
  [[ $status -eq 0 ]] || { echo "package.sh: lintian reports errors in $deb" >&2; exit 1; }
fi
echo "$deb"
