#!/usr/bin/env bash
# Builds the Debian and the Arch package from one source tree, the tracked
# files of this checkout as they are (committed or not), and checks them:
# the .deb's fields and files, Debian's hardening (hardening-check), lintian
# (any finding fails, information tags too), the man pages, the package's
# own test (autopkgtest, on this machine), and the Arch package built by
# makepkg, which runs the test suite.
#   packaging/check.sh            changes nothing outside the clone
#   packaging/check.sh --system   also installs the .deb system-wide, runs it and its
#                                 autopkgtest, makes /var/lib/pacman and, as root, adds a
#                                 user "builder" for makepkg (CI does this)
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
for program in cmake ninja cpack dpkg-deb lintian man makepkg hardening-check; do
    command -v "$program" >/dev/null || { echo "packaging: $program is missing (./quickstart.sh check installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version_wanted=$(sed -n 's/^project(trelka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The tools, as the build lists them.
read -r -a tools <<<"$(sed -n 's/^set(TRELKA_TOOLS \(.*\))$/\1/p' CMakeLists.txt)"
[ ${#tools[@]} -gt 0 ] || { echo "packaging: no set(TRELKA_TOOLS ...) in CMakeLists.txt" >&2; exit 1; }
pkgver=$(sed -n 's/^pkgver=//p' packaging/PKGBUILD)
[ "$pkgver" = "$version_wanted" ] || { echo "packaging: PKGBUILD has pkgver=$pkgver, CMakeLists.txt version $version_wanted" >&2; exit 1; }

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
# this build alone: CMake reads CXXFLAGS and LDFLAGS but not CPPFLAGS, and the
# build type None adds no optimisation level after Debian's.
(
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    cmake -S "$work/trelka" -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None \
        -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" >/dev/null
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
# Information and pedantic tags too: the hardening ones
# (hardening-no-fortify-functions, say) are of that kind.
lintian --pedantic --info --fail-on error,warning,info,pedantic "$deb" || fail "lintian has findings"
echo "lintian: no findings"

# The package's own files, as dpkg would put them: PIE, stack protector,
# fortified functions, RELRO and BIND_NOW, and control-flow protection where
# this release's flags ask for it (dpkg 1.22 on).
dpkg-deb --extract "$deb" "$work/deb"
checks=()
DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS | grep -q -- -fcf-protection ||
    checks+=(--nocfprotection)
for tool in "${tools[@]}"; do
    hardening-check "${checks[@]}" "$work/deb/usr/bin/$tool" || fail "$tool lacks some of Debian's hardening"
done

# DESTDIR stages an install as distributions do; nothing of the tests comes
# along. The paths are judged from the stage down, whatever folder holds it.
DESTDIR="$work/stage" cmake --install build-package >/dev/null
if (cd "$work/stage" && find . | grep -E 'hyprctl|test|bench|fuzz|uninstall'); then
    echo "packaging: the stand-in, tests, benchmarks or the uninstall script were installed" >&2
    exit 1
fi
for page in "${tools[@]}"; do
    file=$work/stage/usr/share/man/man1/$page.1.gz
    # groff's warnings go to standard error; a clean page has none.
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
    # No word cut at a line's end, in an English locale too, where groff
    # hyphenates unless told not to.
    hyphenated=$(LANG=en_US.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | grep -E '[[:alpha:]]-$' || true)
    [ -z "$hyphenated" ] || fail "$page(1) hyphenates at 80 columns: $hyphenated"
done
echo "man pages render without warnings, and hyphenate nothing"

if $system; then
    command -v autopkgtest >/dev/null || fail "autopkgtest is missing (./quickstart.sh check installs it)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    # The package's own binary, by the path it installed, whatever else is on PATH.
    installed=$(dpkg -L trelka | grep -x '.*/bin/trelka')
    usage=$("$installed") && status=0 || status=$?
    if [ "$usage" != "Usage: trelka [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]" ] || [ "$status" != 0 ]; then
        fail "the installed $installed printed $(printf %q "$usage") and exited $status"
    fi
    version=$("$installed" --version)
    [ "$version" = "trelka $version_wanted" ] || fail "the installed $installed --version printed $(printf %q "$version")"
    man -w "${tools[@]}"
    echo "installed $installed prints its usage line and its version, and exits 0"
    # The package's own test, as Debian's CI runs it, on this machine (the
    # null runner): the source tree with its debian/ folder, and the
    # package's changelog as it shipped.
    cp -r packaging/debian "$work/trelka/debian"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/trelka/changelog.gz | gunzip >"$work/trelka/debian/changelog"
    autopkgtest "$deb" "$work/trelka" -- null >"$work/autopkgtest.log" 2>&1 ||
        { tail -n 50 "$work/autopkgtest.log" >&2; fail "the autopkgtest failed"; }
    sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | sed -n '2,/^autopkgtest/p' | grep -v '^autopkgtest'
else
    echo "(not installed system-wide: --system does that)"
fi

echo "== Arch package"
# gtest is a checkdepends only: build() must not configure the tests, or
# makepkg --nocheck fails on a system without it.
sed -n '/^build()/,/^}/p' packaging/PKGBUILD | grep -q -- '-DBUILD_TESTING=OFF' ||
    fail "PKGBUILD: build() configures the tests, which only check() runs"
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
