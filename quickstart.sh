#!/usr/bin/env bash
# Sets up a fresh Debian machine for trelka and morvalen, builds them, then:
#   ./quickstart.sh demo    runs both tools against the stand-in compositor
#   ./quickstart.sh test    checks the formatting, builds and runs the whole test suite once
#   ./quickstart.sh check   the slower checks CI runs: shellcheck, clang-tidy, the suite under ASan and
#                           UBSan, fuzzing, the quick benchmark, the packages, and the tests
#                           on the real compositor
#   ./quickstart.sh real [CONFIGURATION...]   only the tests on the real compositor
#   ./quickstart.sh bench [--quick]   times the tools (see bench/run.sh)
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake ninja-build nlohmann-json3-dev libgtest-dev gojq clang-format
    clang-tidy shellcheck)
bench_packages=(hyperfine gnuplot-nox time strace jq bsdextrautils valgrind)
fuzz_packages=(clang libfuzzer-14-dev)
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
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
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
    export PATH="$PWD/build/standin/bin:$PATH" FAKE_HYPRCTL_STATE="$scratch/desktop.json"
    local tools="$PWD/build"
    echo; echo "The sample desktop:"; show_desktop
    echo; echo "\$ trelka 1 2 --output"; "$tools/trelka/trelka" 1 2 --output
    echo; echo "After the swap:"; show_desktop
    echo; echo "\$ morvalen 3 2 --output"; "$tools/morvalen/morvalen" 3 2 --output
    echo; echo "After the move:"; show_desktop
}

check_format() {
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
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
    git ls-files 'common/*.cpp' 'trelka/*.cpp' 'morvalen/*.cpp' 'standin/*.cpp' 'tests/*.cpp' |
        xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet
}

run_tests() {
    check_format
    build default
    ctest --preset default
}

run_checks() {
    check_shell
    build default
    check_tidy
    build sanitize
    ctest --preset sanitize
    fuzz/run.sh 90
    bench/run.sh --quick
    as_root packaging/check.sh
    as_root tests/real/run.sh
}

case "${1:-}" in
    demo) install_missing "${packages[@]}"; build default; demo ;;
    test) install_missing "${packages[@]}"; run_tests ;;
    check)
        install_missing "${packages[@]}" "${bench_packages[@]}" "${fuzz_packages[@]}" "${real_packages[@]}"
        run_checks
        ;;
    real) install_missing "${packages[@]}" "${real_packages[@]}"; build default; as_root tests/real/run.sh "${@:2}" ;;
    bench) install_missing "${packages[@]}" "${bench_packages[@]}"; build default; bench/run.sh "${@:2}" ;;
    *) echo "Usage: $0 demo|test|check|real|bench" >&2; exit 2 ;;
esac
