# The shell tests' one check, sourced: `check WHAT GOT WANT` prints a TAP-like
# line and counts a failure; a test ends with `[ "$failures" = 0 ]`.
# shellcheck shell=bash
failures=0
check() {
    if [ "$2" == "$3" ]; then
        echo "ok - $1"
    else
        echo "not ok - $1: got '$2', want '$3'"
        failures=$((failures + 1))
    fi
}
