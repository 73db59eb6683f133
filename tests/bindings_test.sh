#!/usr/bin/env bash
# Every key binding of the README and of both man pages (as man renders
# them at 80 columns), as a user copies it: each Lua one parses (luac), and
# each command, Lua or classic, runs in sh against the stand-in and ends
# with status 0, as the compositor would run it.
#   tests/bindings_test.sh SOURCE_FOLDER BUILD_FOLDER
# Exits 77 (skipped) without Debian's lua5.4 or man.
set -euo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
source_folder=$1 build=$2
for program in lua5.4 luac5.4 man; do
    command -v "$program" >/dev/null || { echo "skipped: no $program (Debian: lua5.4, man-db)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's lua and ini blocks, and each page's EXAMPLES as a user reads them.
sed -n '/^```lua$/,/^```$/{/^```/d;p}' "$source_folder/README.md" >"$work/README.lua"
sed -n '/^```ini$/,/^```$/{/^```/d;p}' "$source_folder/README.md" >"$work/README.ini"
for tool in trelka morvalen; do
    MANWIDTH=80 man -l "$build/man/$tool.1.gz" 2>/dev/null |
        sed -n '/^EXAMPLES/,/^SEE ALSO/p' | sed 's/^ *//' >"$work/$tool.page"
    # A Lua statement from its hl.bind( to the line that closes its parentheses.
    awk '/^hl\.bind\(/ { open = 1 } open { print; n += gsub(/\(/, "("); n -= gsub(/\)/, ")");
        if (n == 0) open = 0 }' "$work/$tool.page" >"$work/$tool.lua"
    grep -E '^(bind = |\$[a-z_]+ = )' "$work/$tool.page" >"$work/$tool.ini"
    check "$tool(1) has Lua bindings" "$([ -s "$work/$tool.lua" ] && echo yes)" yes
    check "$tool(1) has classic bindings" "$(grep -q '^bind = ' "$work/$tool.ini" && echo yes)" yes
    check "$tool(1): no line of its examples is wider than 80 columns" \
        "$(MANWIDTH=80 man -l "$build/man/$tool.1.gz" 2>/dev/null | sed -n '/^EXAMPLES/,/^SEE ALSO/p' |
            awk 'length > 80' | head -n 1)" ""
done

# The commands: what each Lua binding hands exec_cmd, and what follows exec.
for lua in "$work"/*.lua; do
    check "$(basename "$lua") parses" "$(luac5.4 -p -o /dev/null "$lua" 2>&1)" ""
    lua5.4 -e 'hl = { bind = function() end, dsp = { exec_cmd = function(c) print(c) end } }' \
        "$lua" >>"$work/commands" 2>/dev/null || true
done
# A classic file's variables ($name = value) stand for their values in the
# lines after them, as Hyprland reads them.
for ini in "$work"/*.ini; do
    awk '/^\$[a-z_]+ = / { name = $1; sub(/^[^=]*= /, ""); value[name] = $0; next }
        { for (name in value) { while ((at = index($0, name)) > 0)
              $0 = substr($0, 1, at - 1) value[name] substr($0, at + length(name)) } print }' "$ini" |
        sed -n 's/^bind = [^,]*, [^,]*, exec, //p' >>"$work/commands"
done

mkdir -p "$work/bin" "$work/runtime"
chmod 700 "$work/runtime"
ln -s "$build/trelka/trelka" "$build/morvalen/morvalen" "$build/standin/bin/hyprctl" "$work/bin/"
cp "$source_folder/standin/desktops/sample.json" "$work/desktop.json"
count=0
while IFS= read -r command; do
    count=$((count + 1))
    status=0
    env -i PATH="$work/bin:/usr/bin:/bin" FAKE_HYPRCTL_STATE="$work/desktop.json" \
        XDG_RUNTIME_DIR="$work/runtime" sh -c "$command" </dev/null >/dev/null 2>"$work/err" || status=$?
    check "$command" "$status $(head -c 200 "$work/err")" "0 "
done <"$work/commands"
check "bindings found" "$([ "$count" -ge 20 ] && echo yes)" yes
[ "$failures" = 0 ]
