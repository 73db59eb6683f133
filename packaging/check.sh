#!/usr/bin/env bash
# Builds the Debian package and the Arch package from this checkout, as CI
# does: installs the Debian one and runs it, and lists the Arch one's files.
# Needs root (apt-get, and an unprivileged user for makepkg).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq build-essential cmake ninja-build nlohmann-json3-dev libgtest-dev gojq \
    scdoc dpkg-dev file man-db makepkg pacman-package-manager libarchive-tools fakeroot zstd >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Debian package"
rm -rf build-package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DTRELKA_STATIC=OFF >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls "$root"/build-package/trelka_*.deb)
dpkg-deb --field "$deb" Package Version Depends Suggests
dpkg-deb --contents "$deb" | awk '{print $6}'

# DESTDIR stages an install as distributions do; nothing of the tests comes along.
DESTDIR="$work/stage" cmake --install build-package >/dev/null
if find "$work/stage" | grep -E 'hyprctl|test|bench|fuzz'; then
    echo "packaging: the stand-in, tests or benchmarks were installed" >&2
    exit 1
fi

apt-get install -y -qq "$deb" >/dev/null
usage=$(trelka) && status=0 || status=$?
[ "$usage" = "Usage: trelka [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]" ] && [ "$status" = 0 ]
echo "installed trelka prints its usage line and exits 0"
for page in trelka morvalen; do
    man -w "$page"
    # groff's warnings go to standard error; a clean page has none.
    warnings=$(MANWIDTH=80 man --warnings -l "$(man -w "$page")" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
done
echo "man pages render without warnings"

echo "== Arch package"
git archive --prefix=trelka/ -o "$work/trelka.tar.gz" HEAD
cp packaging/PKGBUILD "$work/"
id builder >/dev/null 2>&1 || useradd --create-home --shell /bin/bash builder
mkdir -p /var/lib/pacman  # makepkg lists installed packages into .BUILDINFO through pacman
chown -R builder "$work"
(cd "$work" && runuser -u builder -- makepkg --nodeps --noconfirm --cleanbuild >"$work/makepkg.log" 2>&1) ||
    { tail -n 50 "$work/makepkg.log" >&2; exit 1; }
grep -E 'tests passed|tests failed' "$work/makepkg.log"
package=$(ls "$work"/trelka-*.pkg.tar*)  # the extension follows makepkg.conf's PKGEXT
echo "$(basename "$package"):"
tar -tf "$package" | grep -v '^\.'
