#!/usr/bin/env bash
# Sets up a fresh Debian machine for trelka and morvalen, installing only
# what the command asks for, then:
#   ./quickstart.sh demo    builds both tools (build-demo/) and runs them against the stand-in compositor
#   ./quickstart.sh test    the checks of the group "test" in checks.list: the formatting, then
#                           the build (build/) and the whole test suite once
#   ./quickstart.sh check [--system]   the slower checks of the group "check" in checks.list, which
#                           CI runs too. Only with --system does it install the built .deb
#                           system-wide and add a user "builder" for makepkg, as CI does
#   ./quickstart.sh real [CONFIGURATION...]   only the tests on the real compositor
#   ./quickstart.sh bench [--counts|--quick]   times the tools (see bench/run.sh)
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(build-essential cmake ninja-build nlohmann-json3-dev gojq)
test_packages=(libgtest-dev scdoc clang-format bash bsdutils util-linux lua5.4 man-db)
check_packages=(clang-tidy shellcheck)
bench_packages=(hyperfine gnuplot-nox time strace jq bsdextrautils valgrind)
fuzz_packages=(clang libfuzzer-14-dev)
package_packages=(dpkg-dev file man-db lintian devscripts makepkg pacman-package-manager
    libarchive-tools fakeroot zstd autopkgtest)
real_packages=(qemu-system-x86 debootstrap e2fsprogs socat)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "quickstart: not root and no sudo here; install these packages as root first: ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# The folder of a preset's build, as CMakePresets.json names it. The slow
# tests run in the default build.
folder() {
    if [ "$1" = slow ]; then cmake/build-folder default; else cmake/build-folder "$1"; fi
}

# The build's own lines go to a log, shown only when it fails.
build() {
    cmake --preset "$1" >/dev/null
    local dir
    dir=$(folder "$1")
    if ! cmake --build --preset "$1" >"$dir/build.log" 2>&1; then
        tail -n 40 "$dir/build.log" >&2
        echo "quickstart: the $1 build failed; the whole log is in $dir/build.log" >&2
        exit 1
    fi
    echo "Built $dir/"
}

# Runs a preset's test suite into a log and prints a short summary: the
# counts, or each failing test by name with its output, and whether it
# passed when run again.
run_suite() {
    local log
    log="$(folder "$1")/test-$1.log"
    # The end-to-end tests mostly wait for the processes they start; the slow
    # ones wait out stalls in real time, and run all at once.
    local jobs=$(($(nproc) * 4))
    [ "$1" = slow ] && jobs=16
    if ctest --preset "$1" --parallel "$jobs" --output-on-failure >"$log" 2>&1; then
        grep -E 'tests passed|Total Test time' "$log"
        return
    fi
    # The output of each failing test, as --output-on-failure wrote it
    # after the test's own result line.
    awk '/^ +Start +[0-9]+: / { next }
         /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ { show = 1 }
         /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed/ { show = 0 }
         /tests passed|tests failed/ { show = 0 }
         show' "$log"
    grep -E 'tests passed|tests failed' "$log"
    sed -n '/The following tests FAILED/,$p' "$log"
    local again
    again="$(folder "$1")/test-$1-again.log"
    if ctest --preset "$1" --parallel "$jobs" --rerun-failed --output-on-failure >"$again" 2>&1; then
        echo "quickstart: each failing test passed when run again (a flaky test is a fault all the same)" >&2
    else
        echo "quickstart: run again, these still fail:" >&2
        sed -n '/The following tests FAILED/,$p' "$again" >&2
    fi
    echo "quickstart: tests failed; the whole log is in $log" >&2
    exit 1
}

# Prints which windows sit on which workspace, as the stand-in's desktop stands,
# and which one has the focus (workspace 1 is on screen).
show_desktop() {
    hyprctl clients -j | gojq -r 'group_by(.workspace.id)[]
        | "  workspace \(.[0].workspace.name | .[0:16])\t" + (map("\(.class) (\(.address))") | join(", "))'
    hyprctl clients -j | gojq -r '.[] | select(.focusHistoryID == 0) | "  focused: \(.class)"'
}

demo() {
    local scratch
    scratch=$(mktemp -d)
    # shellcheck disable=SC2064  # expand now: $scratch is local
    trap "rm -rf '$scratch'" EXIT
    cp standin/desktops/sample.json "$scratch/desktop.json"
    local tools
    tools="$PWD/$(folder demo)"
    export PATH="$tools/standin/bin:$PATH" FAKE_HYPRCTL_STATE="$scratch/desktop.json"
    echo; echo "The sample desktop:"; show_desktop
    echo; echo "\$ trelka 1 2 --output"; "$tools/trelka/trelka" 1 2 --output
    echo; echo "After the swap:"; show_desktop
    echo; echo "\$ morvalen 3 2 --output"; "$tools/morvalen/morvalen" 3 2 --output
    echo; echo "After the move:"; show_desktop
}

check_format() {
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror || {
        echo "quickstart: the formatting differs from .clang-format; mend it with: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
        exit 1
    }
}

# Every shell script of the project, by its first line.
check_shell() {
    local file scripts=()
    while IFS= read -r file; do
        head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$file")
    done < <(git ls-files)
    shellcheck "${scripts[@]}"
}

check_tidy() {
    build default
    local tools
    read -r -a tools <<<"$(sed -n 's/^set(TRELKA_TOOLS \(.*\))$/\1/p' CMakeLists.txt)"
    git ls-files 'common/*.cpp' "${tools[@]/%//*.cpp}" 'standin/*.cpp' 'tests/*.cpp' |
        xargs -P "$(nproc)" -n 4 clang-tidy -p "$(folder default)" --quiet
}

check_suite() { build default; run_suite default; }
check_slow() { build default; run_suite slow; }
check_shared() { build shared; run_suite shared; }
check_sanitize() { build sanitize; run_suite sanitize; }
check_fuzz() { fuzz/run.sh 90; }
check_bench() { build default; bench/run.sh --quick; }
# --system (or CI): the package checks that change the machine, too.
check_packages() {
    if $system; then as_root packaging/check.sh --system; else packaging/check.sh; fi
}
check_real() { build default; as_root tests/real/run.sh; }

# Runs the checks of one group of checks.list, in its order.
run_group() {
    local name group _
    while read -r name group _; do
        case $name in "#"* | "") continue ;; esac
        if [ "$group" = "$1" ]; then "check_$name"; fi
    done <checks.list
}

system=false
if [ "${2:-}" = --system ] || [ -n "${CI:-}" ]; then system=true; fi

case "${1:-}" in
    demo) install_missing "${build_packages[@]}"; build demo; demo ;;
    test) install_missing "${build_packages[@]}" "${test_packages[@]}"; run_group test ;;
    check)
        install_missing "${build_packages[@]}" "${test_packages[@]}" "${check_packages[@]}" \
            "${bench_packages[@]}" "${fuzz_packages[@]}" "${package_packages[@]}" "${real_packages[@]}"
        run_group check
        ;;
    real) install_missing "${build_packages[@]}" "${test_packages[@]}" "${real_packages[@]}"; build default; as_root tests/real/run.sh "${@:2}" ;;
    bench) install_missing "${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"; build default; bench/run.sh "${@:2}" ;;
    *) echo "Usage: $0 demo|test|check [--system]|real [CONFIGURATION...]|bench [--counts|--quick]" >&2; exit 2 ;;
esac
