#!/usr/bin/env bash
# The real-compositor tests: the built tools inside a real Hyprland session,
# in QEMU guests built from Debian's archive.
#   tests/real/run.sh [CONFIGURATION...]
# Configurations: 0.57-lua (Debian sid), 0.56-classic and 0.56-lua (Debian
# forky), 0.55-classic and 0.55-lua (Debian 13, trixie, from its backports);
# all five by default, booted side by side, as many at once as there are cores. The guests are built
# once into build-real/ and rebuilt when their build scripts change. Needs
# root, and the tools built in build/ (./quickstart.sh real does both).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
here=$root/tests/real
build=$(cmake/build-folder default)
work=$root/build-real
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(0.57-lua 0.56-classic 0.56-lua 0.55-classic 0.55-lua)

# A configuration: the Debian suite of its guest, the name the scenarios know
# it by, its compositor configuration file, and the Hyprland release it is for.
describe() {
    case $1 in
        0.57-lua) echo "sid lua057 hyprland.lua 0.57" ;;
        0.56-classic) echo "forky classic056 hyprland.conf 0.56" ;;
        0.56-lua) echo "forky lua056 hyprland.lua 0.56" ;;
        0.55-classic) echo "trixie classic055 hyprland.conf 0.55" ;;
        0.55-lua) echo "trixie lua055 hyprland.lua 0.55" ;;
        *)
            echo "real: unknown configuration $1 (0.57-lua, 0.56-classic, 0.56-lua, 0.55-classic, 0.55-lua)" >&2
            return 1
            ;;
    esac
}

for tool in trelka morvalen; do
    [ -x "$build/$tool/$tool" ] || {
        echo "real: $build/$tool/$tool is not built (cmake --preset default && cmake --build --preset default)" >&2
        exit 1
    }
done
suites=()
for config in "${configs[@]}"; do
    read -r suite _ _ _ <<<"$(describe "$config")"
    [[ " ${suites[*]} " == *" $suite "* ]] || suites+=("$suite")
done

# A guest is rebuilt when the scripts that make it change.
stamp=$(cat "$here/build-guest.sh" "$here/guest-init.sh" | sha256sum | cut -d' ' -f1)
mkdir -p "$work"
started=$SECONDS
pids=()
for suite in "${suites[@]}"; do
    guest="$work/guest-$suite"
    if [ -f "$guest/root.img" ] && [ "$(cat "$guest/stamp" 2>/dev/null)" = "$stamp" ]; then
        echo "real: guest $suite is built ($(cat "$guest/hyprland-version"))"
        continue
    fi
    ("$here/build-guest.sh" "$suite" "$guest" && echo "$stamp" >"$guest/stamp") &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
echo "real: guests ready after $((SECONDS - started)) s"

# A suite moves on to newer releases: a configuration whose release its
# guest no longer has is skipped, and says so.
kept=()
for config in "${configs[@]}"; do
    read -r suite _ _ release <<<"$(describe "$config")"
    version=$(cat "$work/guest-$suite/hyprland-version")
    if [[ $version != "$release".* ]]; then
        echo "real: $config skipped: Debian $suite now ships Hyprland $version, not $release (see the README, Tests on the real compositor)"
        continue
    fi
    echo "real: $config runs Hyprland $version from Debian $suite"
    kept+=("$config")
done
[ ${#kept[@]} -gt 0 ] || { echo "real: no configuration left to run" >&2; exit 1; }
configs=("${kept[@]}")

# Each configuration boots its own guest, with its own shared folder, as many
# at once as there are cores: a guest's emulated CPU takes a whole core, and
# one that shares it runs its scenarios at half speed, into the deadlines of
# the tools and of the scenarios themselves. The guests of a 2-core machine
# take turns two by two, in about the same time in all.
at_once=$(nproc)
running=0
for config in "${configs[@]}"; do
    if [ "$running" -ge "$at_once" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    read -r suite kind config_file _ <<<"$(describe "$config")"
    share="$work/$config"
    rm -rf "$share"
    mkdir -p "$share/bin"
    cp "$build/trelka/trelka" "$build/morvalen/morvalen" "$share/bin/"
    cp -r "$here/session.sh" "$here/scenarios.sh" "$here/closing" "$here/interrupting" "$here/nogojq" "$here/$config_file" "$share/"
    echo "$kind" >"$share/kind"
    "$here/boot.sh" "$work/guest-$suite" "$share" 1800 &
    running=$((running + 1))
done
wait || true

failed=0
for config in "${configs[@]}"; do
    out="$work/$config/out"
    echo
    echo "== $config: $(head -n 1 "$out/results.txt" 2>/dev/null | sed 's/^# //')"
    grep -v '^# Hyprland' "$out/results.txt" 2>/dev/null || true
    if [ -f "$out/failed" ]; then
        echo "real: $config: $(cat "$out/failed"); see $out/"
        failed=1
    elif [ "$(cat "$out/status" 2>/dev/null)" != 0 ]; then
        echo "real: $config failed; logs in $out/"
        failed=1
    fi
done
echo
echo "real: $((SECONDS - started)) s in all"
[ $failed = 0 ] && echo "real: every scenario passed on ${configs[*]}"
exit $failed
