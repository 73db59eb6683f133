#!/usr/bin/env bash
# Builds the Debian and the Arch package from one source tree, the tracked
# files of this checkout as they are (committed or not), and checks them:
# the .deb's fields and files, lintian (any finding fails), the man pages, and
# the Arch package built by makepkg, which runs the test suite.
#   packaging/check.sh            changes nothing outside the clone
#   packaging/check.sh --system   also installs the .deb system-wide and runs it, makes
#                                 /var/lib/pacman and, as root, adds a user "builder" for
#                                 makepkg (CI does this)
# The build tools come from ./quickstart.sh check, which installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
system=false
case "${1:-}" in
    --system) system=true ;;
    "") ;;
    *) echo "Usage: $0 [--system]" >&2; exit 2 ;;
esac
for program in cmake ninja cpack dpkg-deb lintian man makepkg; do
    command -v "$program" >/dev/null || { echo "packaging: $program is missing (./quickstart.sh check installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(trelka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
pkgver=$(sed -n 's/^pkgver=//p' packaging/PKGBUILD)
[ "$pkgver" = "$version" ] || { echo "packaging: PKGBUILD has pkgver=$pkgver, CMakeLists.txt version $version" >&2; exit 1; }

# One source for both packages: the tracked files as they are now. "git
# stash create" records uncommitted changes without touching the work tree.
source_commit=$(git stash create)
# Files as a checkout has them (0644), not git's default of 0664 for archives.
git -c tar.umask=0022 archive --prefix=trelka/ -o "$work/trelka.tar.gz" "${source_commit:-HEAD}"
tar -xzf "$work/trelka.tar.gz" -C "$work"

fail() {
    echo "packaging: $1" >&2
    exit 1
}

echo "== Debian package"
rm -rf build-package
# The compiler and linker flags of Debian's own builds, hardening and all, for
# this build alone.
(
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    cmake -S "$work/trelka" -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
    cmake --build build-package >/dev/null
    cd build-package && cpack -G DEB >/dev/null
)
debs=("$root"/build-package/trelka_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb in build-package/, found: ${debs[*]}"
fi
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Depends Suggests
dpkg-deb --contents "$deb" | awk '{print $6}'
findings=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || { echo "$findings" >&2; echo "packaging: lintian failed" >&2; exit 1; }
[ -z "$findings" ] || { echo "$findings" >&2; echo "packaging: lintian has findings" >&2; exit 1; }
echo "lintian: no findings"

# DESTDIR stages an install as distributions do; nothing of the tests comes along.
DESTDIR="$work/stage" cmake --install build-package >/dev/null
if find "$work/stage" | grep -E 'hyprctl|test|bench|fuzz'; then
    echo "packaging: the stand-in, tests or benchmarks were installed" >&2
    exit 1
fi
for page in trelka morvalen; do
    file=$work/stage/usr/share/man/man1/$page.1.gz
    # groff's warnings go to standard error; a clean page has none.
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
done
echo "man pages render without warnings"

if $system; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    usage=$(trelka) && status=0 || status=$?
    if [ "$usage" != "Usage: trelka [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]" ] || [ "$status" != 0 ]; then
        fail "the installed trelka printed $(printf %q "$usage") and exited $status"
    fi
    man -w trelka morvalen
    echo "installed trelka prints its usage line and exits 0"
else
    echo "(not installed system-wide: --system does that)"
fi

echo "== Arch package"
cp packaging/PKGBUILD "$work/"
# makepkg refuses to run as root, so root builds as an unprivileged user; and
# it lists the installed packages into .BUILDINFO through pacman's database.
as_builder=()
if $system; then
    mkdir -p /var/lib/pacman
    if [ "$(id -u)" -eq 0 ]; then
        id builder >/dev/null 2>&1 || useradd --create-home --shell /bin/bash builder
        chown -R builder "$work"
        as_builder=(runuser -u builder --)
    fi
elif [ "$(id -u)" -eq 0 ] || [ ! -d /var/lib/pacman ]; then
    echo "(not built: makepkg needs a user other than root and /var/lib/pacman, which --system makes)"
    exit 0
fi
(cd "$work" && "${as_builder[@]}" makepkg --nodeps --noconfirm --cleanbuild >"$work/makepkg.log" 2>&1) ||
    { tail -n 50 "$work/makepkg.log" >&2; exit 1; }
grep -E 'tests passed|tests failed' "$work/makepkg.log"
packages=("$work"/trelka-*.pkg.tar*)  # the extension follows makepkg.conf's PKGEXT
if [ ${#packages[@]} != 1 ] || [ ! -f "${packages[0]}" ]; then
    fail "expected one package from makepkg, found: ${packages[*]}"
fi
package=${packages[0]}
echo "$(basename "$package"):"
tar -tf "$package" | grep -v '^\.'
