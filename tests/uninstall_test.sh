#!/usr/bin/env bash
# The install from source and its uninstall script: the uninstall removes
# every file the install made and the folders it made, and nothing that was
# there before, above the prefix or in it.
#   tests/uninstall_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"

# What is left under the scratch folder, one path a line.
left() { (cd "$scratch" && find . | sort | paste -sd' '); }
install_into() { cmake --install "$build" --prefix "$1" >/dev/null; }

# A prefix whose bin/ is there, empty, before the install; its parent too.
mkdir -p "$scratch/p/inner/bin"
install_into "$scratch/p/inner"
check "the install made the tools" "$([ -x "$scratch/p/inner/bin/trelka" ] && echo yes)" yes
sh "$scratch/p/inner/share/doc/trelka/uninstall.sh"
check "an empty bin/ that was there stays, and so does the folder above" "$(left)" ". ./p ./p/inner ./p/inner/bin"

# A prefix that did not exist: it goes too, and nothing above it.
rm -rf "${scratch:?}/p"
install_into "$scratch/fresh"
sh "$scratch/fresh/share/doc/trelka/uninstall.sh"
check "a prefix the install made goes" "$(left)" "."

# Installed twice into a fresh prefix: the second install finds every folder
# there, and its script still removes those the first one made.
install_into "$scratch/twice"
install_into "$scratch/twice"
sh "$scratch/twice/share/doc/trelka/uninstall.sh"
check "two installs into a fresh prefix are undone whole" "$(left)" "."

# A file of the user's in a folder the install made keeps that folder.
install_into "$scratch/mine"
echo notes >"$scratch/mine/share/doc/notes"
sh "$scratch/mine/share/doc/trelka/uninstall.sh"
check "a folder with a file of the user's stays, with the file" "$(left)" ". ./mine ./mine/share ./mine/share/doc ./mine/share/doc/notes"
rm -rf "${scratch:?}/mine"

# A staged install (DESTDIR) records the installed system's paths, and the
# folders missing from the stage; a quote in the prefix is no trouble to the
# shell.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$scratch/it's" >/dev/null
mkdir -p "$scratch/it's"
cp -a "$scratch/stage$scratch/it's/." "$scratch/it's/"
rm -rf "${scratch:?}/stage"
sh "$scratch/it's/share/doc/trelka/uninstall.sh"
check "a staged install is undone where it was copied to, quote and all" "$(left)" "."

[ "$failures" = 0 ]
