#!/usr/bin/env bash
# The README's commands for trying the tools on the stand-in, run as they are
# written, from the source folder: the run moves the sample's windows, the
# list shows them moved, and the stand-in acts as 0.57 from the first move.
#   tests/readme_test.sh SOURCE_FOLDER BUILD_FOLDER
# Exits 77 (skipped) when the build under test is not the one the README's
# commands pick (build/).
set -euo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
cd "$1"
[ "$(realpath build 2>/dev/null)" = "$(realpath "$2")" ] || {
    echo "skipped: the README's commands use build/, not $2"
    exit 77
}
# The first sh block after "To try the tools".
commands=$(sed -n '/^To try the tools/,/^```$/{/^```sh$/,/^```$/p}' README.md | sed '1d;$d')
[ -n "$commands" ] || { echo "not ok - no commands found in README.md"; exit 1; }
out=$(bash -c "$commands"$'\n''echo "desktop=$desktop"' 2>&1)
desktop=$(sed -n 's/^desktop=//p' <<<"$out")
rm -f "$desktop"
check "the run echoes its three moves" "$(grep -c '^hyprctl dispatch movetoworkspacesilent' <<<"$out")" 3
check "the list shows the windows exchanged" "$(grep -E $'^[12]\t' <<<"$out" | paste -sd' ')" \
    $'2\tfirefox 2\tfoot 1\torg.telegram.desktop'
# The same shell, then the sample again, as 0.57: Lua from the first move.
lua=$(bash -c "{ $commands"$'\n''} >/dev/null
cp standin/desktops/sample.json "$desktop"
FAKE_HYPRCTL_RELEASE=0.57 trelka 1 2 --output; rm -f "$desktop"' 2>&1 | head -n 1)
check "as 0.57, the first move is a Lua one" "$lua" \
    "hyprctl dispatch 'hl.dsp.window.move({ workspace = \"2\", follow = false, window = \"address:0x55d0c0ffee00\" })'"
[ "$failures" = 0 ]
