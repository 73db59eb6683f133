#!/bin/bash
# The scenarios on the real compositor, run inside the guest once Hyprland is
# up. /share/kind names the configuration (lua057, classic056, lua055, ...) in
# the output; what the checks expect follows the release the guest runs and
# the form of its configuration file. The tools are in /share/bin. Prints one
# "ok -" or "not ok -" line per check, judged from the compositor's own
# answers, and exits 1 if any check failed. A set-up step that fails stops
# the run with one "set-up failed" line (also written to /share/out/failed).
set -u
kind=$(cat /share/kind)
checks=0
failures=0
scenario=start

release=$(hyprctl version | head -n 1 | cut -d' ' -f2)
# Lua only from 0.57 on; before, the configuration file's form decides.
lua_only=no
[ "$(printf '%s\n' 0.57 "$release" | sort -V | head -n 1)" = 0.57 ] && lua_only=yes
config_form=classic
[ -e /share/hyprland.lua ] && config_form=lua
classic_config() { [ $lua_only = no ] && [ $config_form = classic ]; }

pass() {
    checks=$((checks + 1))
    echo "ok - $kind: $scenario: $1"
}
fail() {
    checks=$((checks + 1))
    failures=$((failures + 1))
    echo "not ok - $kind: $scenario: $1"
}
expect() { # what got want
    if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: got $(printf %q "$2"), want $(printf %q "$3")"; fi
}
setup_failed() {
    echo "set-up failed - $kind: $scenario: $1"
    echo "set-up failed in \"$scenario\": $1" >/share/out/failed
    exit 1
}
# A set-up step that must hold for the checks after it to mean anything.
need() { # what got want
    [ "$2" == "$3" ] || setup_failed "$1: got $(printf %q "$2"), want $(printf %q "$3")"
}

clients() { hyprctl clients -j; }
address() { clients | gojq -r --arg c "$1" '.[] | select(.class == $c) | .address'; }

# One dispatch for the set-up, in the form this configuration reads.
dispatch() { # lua-form classic-form
    if classic_config; then
        # shellcheck disable=SC2086  # the classic form is words
        hyprctl dispatch $2 >/dev/null
    else
        hyprctl dispatch "$1" >/dev/null
    fi
}
place() { # app-id workspace
    local a
    a=$(address "$1")
    dispatch "hl.dsp.window.move({ workspace = \"$2\", follow = false, window = \"address:$a\" })" \
        "movetoworkspacesilent $2,address:$a"
}
focus_window() { dispatch "hl.dsp.focus({ window = \"address:$(address "$1")\" })" "focuswindow address:$(address "$1")"; }
toggle_group() { dispatch 'hl.dsp.group.toggle()' togglegroup; }
toggle_floating() { dispatch 'hl.dsp.window.float({ action = "toggle" })' togglefloating; }
toggle_fullscreen() { dispatch 'hl.dsp.window.fullscreen({ action = "toggle" })' "fullscreen 0"; }
toggle_pin() { dispatch 'hl.dsp.window.pin({ action = "toggle" })' pin; }

# Opens a terminal window for each app id on the active workspace, all at
# once, and waits until every one is mapped.
spawn() {
    local id
    for id in "$@"; do foot --app-id="$id" -- sleep infinity >/dev/null 2>&1 & done
    local want
    want=$(printf '%s\n' "$@" | gojq -R . | gojq -s -c sort)
    for _ in $(seq 1 300); do
        [ "$(clients | gojq -c --argjson w "$want" '[.[].class] as $c | $w - $c')" = "[]" ] && return 0
        sleep 0.5
    done
    setup_failed "windows $* did not all open"
}

# The desktop as the compositor reports it: where each window is, and how.
snapshot() {
    clients | gojq -c 'map({class, ws: .workspace.name, floating, fullscreen, pinned, group: (.grouped | length)}) | sort_by(.class)'
}
swapped() { gojq -c --arg a "$1" --arg b "$2" 'map(if .pinned then . elif .ws == $a then .ws = $b elif .ws == $b then .ws = $a else . end)'; }
dumped() { gojq -c --arg a "$1" --arg b "$2" 'map(if .pinned then . elif .ws == $a then .ws = $b else . end)'; }
# Which windows are on which workspace, for the log.
layout() { clients | gojq -r 'group_by(.workspace.name) | map("\(.[0].workspace.name): \(map(.class) | sort | join(","))") | join("; ")'; }
# The workspace on screen and the focused window ("none": 0.57 prints {}, 0.56 "Invalid").
focus() {
    local w
    w=$(hyprctl activewindow -j | gojq -r '.class // "none"' 2>/dev/null)
    echo "workspace $(hyprctl activeworkspace -j | gojq -r .id), window ${w:-none}"
}
# The window used last of those on workspace N: the one the tools focus when N is on screen.
last_used_on() { clients | gojq -r --argjson n "$1" '[.[] | select(.workspace.id == $n)] | min_by(.focusHistoryID) | .class'; }
# Which workspace each monitor shows, and which monitor has the focus.
screens() { hyprctl monitors -j | gojq -c 'map({name, ws: .activeWorkspace.id, focused}) | sort_by(.name)'; }

# The commands a run echoes under --output: "ADDRESS N" pairs on standard
# input, in move order. A 0.56 configured in Lua gets one classic attempt first.
# The Lua text comes in single quotes, as a shell reads it back.
echoes() {
    local first=1 a n
    while read -r a n; do
        if [ $lua_only = no ] && { [ $config_form = classic ] || [ $first = 1 ]; }; then
            echo "hyprctl dispatch movetoworkspacesilent $n,address:$a"
        fi
        if ! classic_config; then
            echo "hyprctl dispatch 'hl.dsp.window.move({ workspace = \"$n\", follow = false, window = \"address:$a\" })'"
        fi
        first=0
    done
}
# The focus command a run echoes after its moves, for the window of this app id.
focus_echo() {
    if classic_config; then
        echo "hyprctl dispatch focuswindow address:$(address "$1")"
    else
        echo "hyprctl dispatch 'hl.dsp.focus({ window = \"address:$(address "$1")\" })'"
    fi
}
on() { clients | gojq -r --argjson n "$1" --arg to "$2" '.[] | select(.workspace.id == $n) | "\(.address) \($to)"'; }

# Runs a tool; sets out, err and status.
run() {
    out=$("$@" 2>/tmp/err)
    status=$?
    err=$(cat /tmp/err)
}
# Runs a tool that must succeed with nothing on standard error; sets out.
run_ok() {
    run "$@"
    expect "$1 status" "$status" 0
    expect "$1 standard error" "$err" ""
}
# Runs "trelka A B ..." or "morvalen A B ..." as run_ok does, then checks the
# whole desktop: A and B exchanged, or A moved onto B, and nothing else changed.
run_and_expect_desktop() { # what tool a b [--output]
    local before want
    before=$(snapshot)
    run_ok "${@:2}"
    if [ "$2" = trelka ]; then want=$(swapped "$3" "$4" <<<"$before"); else want=$(dumped "$3" "$4" <<<"$before"); fi
    expect "$1" "$(snapshot)" "$want"
}

# Asks the host to press these keys together on the guest's keyboard (QEMU
# key codes), and waits until it has.
press_keys() {
    rm -f /share/out/pressed
    echo "$*" >/share/out/press.tmp && mv /share/out/press.tmp /share/out/press
    for _ in $(seq 1 60); do
        [ -e /share/out/pressed ] && return 0
        sleep 0.25
    done
    setup_failed "the host did not press $*"
}
tool_running() { pgrep -x 'trelka|morvalen' >/dev/null; }
# Presses a key bound to a run, then waits until the desktop is as wanted and
# the run has ended (its focus command comes last).
press_and_wait() { # want key...
    local want=$1 t0=$SECONDS
    shift
    press_keys "$@"
    # While the run lasts, only pgrep: the guest has one CPU to share with it.
    for _ in $(seq 1 120); do
        ! tool_running && [ "$(snapshot)" == "$want" ] && break
        sleep 0.25
    done
    echo "# $kind: $scenario: $* ran in $((SECONDS - t0)) s"
}
# Takes a screenshot (raw pixels) into /tmp/screen.ppm and counts the pixels
# of the error banner's red, about rgb(255, 77, 77), in its top 40 rows.
banner_pixels() {
    local header
    grim -t ppm /tmp/screen.ppm 2>/dev/null || { echo 0; return; }
    header=$(head -n 3 /tmp/screen.ppm | wc -c)
    tail -c +$((header + 1)) /tmp/screen.ppm | head -c $((640 * 40 * 3)) | od -An -v -tx1 -w3 |
        grep -c -E '^ f[0-9a-f] [4-6][0-9a-f] [4-6][0-9a-f]$'
}

scenario_start() {
    need "the configuration has no errors" "$(hyprctl configerrors | tr -d '[:space:]')" ""
}

# One desktop for all scenarios, opened at once: a tiled pair (a1, a2) and a
# floating window (f1) on 2, b1 on 3, a scratchpad window, one on the named
# workspace "web", and the focused window on 1.
scenario_desktop() {
    scenario="desktop"
    spawn a1 a2 f1 b1 s1 n1
    focus_window f1 && toggle_floating
    place a1 2 && place a2 2 && place f1 2 && place b1 3
    place s1 special:magic && place n1 name:web
    spawn home && focus_window home
    need "floating window is floating" "$(clients | gojq -r '.[] | select(.class == "f1") | .floating')" true
    need "the desktop is laid out" "$(snapshot | gojq -r 'map("\(.class)@\(.ws)") | join(" ")')" \
        "a1@2 a2@2 b1@3 f1@2 home@1 n1@web s1@special:magic"
}

scenario_swap_and_dump() {
    scenario="swap and dump"
    local moves
    moves=$( (on 2 3; on 3 2) | echoes)
    run_and_expect_desktop "trelka exchanged 2 and 3, the rest stayed (f1 floating)" trelka 2 3 --output
    expect "trelka echoes the commands it ran" "$out" "$moves"
    expect "focus did not follow" "$(focus)" "workspace 1, window home"

    moves=$(on 3 2 | echoes)
    run_and_expect_desktop "morvalen moved 3 onto 2, the rest stayed" morvalen 3 2 --output
    expect "morvalen echoes the commands it ran" "$out" "$moves"
    expect "focus did not follow" "$(focus)" "workspace 1, window home"
}

# The README's key bindings, pressed as a person presses them: the compositor
# runs each through sh -c with standard input, output and error on /dev/null.
scenario_key_presses() {
    scenario="key presses"
    local before want used seen=0 t0
    focus_window home
    need "home has the focus on 1, the others are on 2" "$(focus); $(layout)" \
        "workspace 1, window home; 1: home; 2: a1,a2,b1,f1; special:magic: s1; web: n1"

    before=$(snapshot)
    want=$(swapped 1 2 <<<"$before")
    used=$(last_used_on 2)
    press_and_wait "$want" meta_l alt 2
    expect "SUPER+ALT+2 exchanged 1 and 2" "$(snapshot)" "$want"
    expect "the window used last of those from 2 has the focus on 1" "$(focus)" "workspace 1, window $used"
    press_and_wait "$before" meta_l alt 2
    expect "SUPER+ALT+2 again exchanged them back" "$(snapshot)" "$before"
    expect "home has the focus again" "$(focus)" "workspace 1, window home"

    want=$(dumped 1 3 <<<"$before")
    press_and_wait "$want" meta_l ctrl 3
    expect "SUPER+CTRL+3 moved 1 onto 3" "$(snapshot)" "$want"
    expect "1 stays on screen, with nothing left to focus" "$(focus)" "workspace 1, window none"
    run_and_expect_desktop "morvalen moved home back" morvalen 3 1
    expect "home has the focus again" "$(focus)" "workspace 1, window home"

    # The binding for the workspace on screen, with 2 on screen.
    focus_window a1
    need "2 is on screen, a1 has the focus" "$(focus)" "workspace 2, window a1"
    before=$(snapshot)
    want=$(swapped 2 10 <<<"$before")
    press_and_wait "$want" meta_l alt 0
    expect "SUPER+ALT+0 exchanged 2 (on screen) and 10" "$(snapshot)" "$want"
    expect "2 stays on screen, with nothing left to focus" "$(focus)" "workspace 2, window none"
    # The compositor hands the focus from window to window as they leave.
    used=$(last_used_on 10)
    press_and_wait "$before" meta_l alt 7
    expect "SUPER+ALT+7, the man page's form, exchanged them back" "$(snapshot)" "$before"
    expect "the window used last of those from 10 has the focus on 2" "$(focus)" "workspace 2, window $used"
    focus_window home

    # Keys whose runs fail: nothing moves, and the error line goes to the
    # compositor's red banner on the focused monitor (/share/nogojq/hyprctl
    # logs the request and the reply). The binding for the workspace on
    # screen fails as loudly as a plain one.
    key_fails "got no window list from \"hyprctl clients -j | gojq -c -M\"; check that Hyprland is running and that hyprctl and gojq are on PATH" 9
    key_fails 'the first workspace number "" is not a number' 8
}

# Presses SUPER+ALT+KEY, bound to a run that fails with LINE, and checks that
# the line reached the banner and nothing moved.
key_fails() { # line key
    local before seen=0 t0
    before=$(snapshot)
    need "home has the focus on 1" "$(focus)" "workspace 1, window home"
    expect "no banner before SUPER+ALT+$2" "$(banner_pixels)" 0
    # The screenshot waits for the notify: under emulation one screenshot
    # taken while the banner shows lasts about as long as its 10 seconds, and
    # one started earlier, while the run takes the only CPU, misses it.
    rm -f /tmp/notify.log
    t0=$SECONDS
    press_keys meta_l alt "$2"
    for _ in $(seq 1 240); do
        [ -e /tmp/notify.log ] && break
        sleep 0.25
    done
    seen=$(banner_pixels)
    cp /tmp/screen.ppm "/share/out/banner-$2.ppm"
    echo "# $kind: $scenario: meta_l alt $2: banner of $seen red pixels in a screenshot done $((SECONDS - t0)) s after the press"
    for _ in $(seq 1 120); do
        tool_running || break
        sleep 0.25
    done
    expect "SUPER+ALT+$2 sent its error line to the banner, and the compositor took it" \
        "$(cat /tmp/notify.log 2>/dev/null)" "notify 3 10000 0 trelka: $1
ok"
    expect "SUPER+ALT+$2: a screenshot shows the banner" "$([ "$seen" -gt 0 ] && echo shown)" shown
    expect "SUPER+ALT+$2 moved nothing" "$(snapshot)" "$before"
    expect "home still has the focus" "$(focus)" "workspace 1, window home"
    # The banner shows for 10 seconds: gone before the next key.
    sleep 10
}

# The user looks at one of the two workspaces: the windows that come to it
# bring the focus with them (the one used last), and the view stays.
scenario_on_screen() {
    scenario="workspace on screen"
    local want moves
    place b1 3
    focus_window home
    need "a1, a2 and f1 on 2, b1 on 3" "$(layout)" \
        "1: home; 2: a1,a2,f1; 3: b1; special:magic: s1; web: n1"
    want=$(last_used_on 2)
    moves=$( (on 1 2; on 2 1) | echoes; focus_echo "$want")
    run_and_expect_desktop "trelka exchanged 1 (on screen) and 2" trelka 1 2 --output
    expect "trelka echoes its moves and the focus" "$out" "$moves"
    expect "the window used last of those from 2 has the focus, 1 is on screen" "$(focus)" "workspace 1, window $want"
    run_and_expect_desktop "trelka exchanged them back" trelka 1 2
    expect "home has the focus again" "$(focus)" "workspace 1, window home"

    run_and_expect_desktop "trelka exchanged 3 and 1 (on screen)" trelka 3 1
    expect "b1 came to 1 and has the focus" "$(focus)" "workspace 1, window b1"
    run_and_expect_desktop "trelka exchanged them back" trelka 3 1
    expect "home came back and has the focus" "$(focus)" "workspace 1, window home"

    # An empty workspace on screen: focus b1 (3 comes to the screen), move it
    # away, then move it back onto the empty workspace the user looks at.
    focus_window b1
    need "b1 on 3 has the focus" "$(focus)" "workspace 3, window b1"
    run_and_expect_desktop "morvalen moved 3 (on screen) onto 9" morvalen 3 9
    expect "3 stays on screen, nothing to focus on it" "$(focus)" "workspace 3, window none"
    moves=$( (on 9 3 | echoes); focus_echo b1)
    run_and_expect_desktop "morvalen moved 9 onto 3, the empty one on screen" morvalen 9 3 --output
    expect "morvalen echoes its moves and the focus" "$out" "$moves"
    expect "b1 has the focus on 3" "$(focus)" "workspace 3, window b1"
    focus_window home
}

scenario_empty_workspace() {
    scenario="nothing on one workspace"
    run_and_expect_desktop "trelka moved 2 onto the empty 5" trelka 2 5 --output
    # Nothing is on 7, so the desktop must stay as it is.
    run_and_expect_desktop "morvalen from an empty workspace: nothing moved" morvalen 7 5 --output
    expect "morvalen from an empty workspace: no output" "$out" ""
}

# g1 opens focused on 1 and becomes a group, g2 opens into it; the group goes
# to 4. Moving one member moves the whole group; the move of the other
# member then changes nothing.
scenario_group() {
    scenario="group"
    focus_window home
    spawn g1 && focus_window g1 && toggle_group && spawn g2
    place g1 4
    focus_window home
    need "the two windows are one group on 4" \
        "$(snapshot | gojq -c '[.[] | select(.class | startswith("g")) | "\(.ws)/\(.group)"]')" '["4/2","4/2"]'
    run_and_expect_desktop "the group moved whole, 5 came to 4" trelka 4 5
    run_and_expect_desktop "the group moved whole again" morvalen 5 4
    expect "focus did not follow" "$(focus)" "workspace 1, window home"
}

# A fullscreen window on 11 and the group on 4: there and back, every window
# comes back with its floating, fullscreen and group state.
scenario_there_and_back() {
    scenario="there and back"
    local before
    spawn fs1
    place fs1 11
    focus_window fs1 && toggle_fullscreen
    focus_window home
    need "fs1 is fullscreen on 11" \
        "$(clients | gojq -r '.[] | select(.class == "fs1") | "\(.workspace.id) \(.fullscreen)"')" "11 2"
    before=$(snapshot)
    run_and_expect_desktop "trelka exchanged 11 and 4 (fs1 still fullscreen)" trelka 11 4
    run_and_expect_desktop "trelka exchanged them back" trelka 11 4
    expect "every window is back as it was" "$(snapshot)" "$before"
    expect "focus did not follow" "$(focus)" "workspace 1, window home"
}

# Sets the state of the window at an address (0 none, 1 maximized, 2
# fullscreen) from the state it has: in Lua aimed at the window; classic only
# for the focused one, which it toggles, and whose workspace comes on screen.
set_state() { # address state now
    [ "$2" = "$3" ] && return
    if classic_config; then
        hyprctl dispatch focuswindow "address:$1" >/dev/null
        # fullscreen 0 toggles fullscreen, fullscreen 1 maximized.
        hyprctl dispatch fullscreen $((2 - ($2 > 0 ? $2 : $3))) >/dev/null
    else
        hyprctl dispatch "hl.dsp.window.fullscreen_state({ internal = $2, client = $2, action = \"set\", window = \"address:$1\" })" >/dev/null
    fi
}
# x1 and x2 on 13, y1 and y2 on 14, none of them fullscreen or maximized.
reset_states() {
    local class a ws state ws_want
    while read -r class a ws state; do
        set_state "$a" 0 "$state"
        ws_want=13
        [[ $class == y* ]] && ws_want=14
        [ "$ws" = "$ws_want" ] || dispatch "hl.dsp.window.move({ workspace = \"$ws_want\", follow = false, window = \"address:$a\" })" \
            "movetoworkspacesilent $ws_want,address:$a"
    done < <(clients | gojq -r '.[] | select(.class | test("^[xy][12]$")) | "\(.class) \(.address) \(.workspace.id) \(.fullscreen)"')
}
# The snapshot's windows x1 .. y2 with these states ("x1=2 y1=1"), the others 0.
with_states() { # states
    gojq -c --arg s "$1" '($s | split(" ") | map(select(. != "") | split("=") | {(.[0]): (.[1] | tonumber)}) | add // {}) as $st
        | map(if (.class | test("^[xy][12]$")) then .fullscreen = ($st[.class] // 0) else . end)'
}

# Fullscreen and maximized windows through an exchange and a move, with the
# first workspace (13) on screen: x1 and x2 on 13, y1 and y2 on 14. Judged by
# the whole desktop (each window's workspace and "fullscreen") and the
# workspace on screen.
scenario_states() {
    scenario="fullscreen states"
    local row tool states want_states before want state id
    declare -A at
    spawn x1 x2 y1 y2
    for id in x1 x2 y1 y2; do at[$id]=$(address "$id"); done
    for row in "trelka|y1=2|" "trelka|y1=1|" "trelka|x1=2|" "trelka|x1=2 y1=2|" "trelka|x1=1 y1=2|" \
        "morvalen|x1=2|" "morvalen|y1=2|" "morvalen|x1=2 y1=2|y1=2"; do
        IFS='|' read -r tool states want_states <<<"$row"
        reset_states
        # The workspace of the window focused last comes on screen: 14's first.
        for state in $states; do [[ $state == y* ]] && set_state "${at[${state%=*}]}" "${state#*=}" 0; done
        hyprctl dispatch "$(classic_config && echo "focuswindow address:${at[x1]}" || echo "hl.dsp.focus({ window = \"address:${at[x1]}\" })")" >/dev/null
        for state in $states; do [[ $state == x* ]] && set_state "${at[${state%=*}]}" "${state#*=}" 0; done
        before=$(snapshot)
        need "$tool, $states: the states are set, 13 on screen" \
            "$before $(hyprctl activeworkspace -j | gojq -r .id)" "$(with_states "$states" <<<"$before") 13"
        if [ "$tool" = trelka ]; then want=$(swapped 13 14 <<<"$before"); else want=$(dumped 13 14 <<<"$before"); fi
        # In a move onto a fullscreen window, it stays so and the arriving one gives way.
        [ -n "$want_states" ] && want=$(with_states "$want_states" <<<"$want")
        run_ok "$tool" 13 14
        expect "$tool, $states: every window moved, with its state${want_states:+ (but $want_states only)}" "$(snapshot)" "$want"
        expect "$tool, $states: 13 still on screen" "$(hyprctl activeworkspace -j | gojq -r .id)" 13
    done
    reset_states
    focus_window home
}

# y1 fullscreen on 14, x1 focused so that 13 is on screen; sets the caller's
# y1 to y1's address.
fullscreen_y1_with_13_on_screen() {
    reset_states
    y1=$(address y1)
    set_state "$y1" 2 0
    hyprctl dispatch "$(classic_config && echo "focuswindow address:$(address x1)" || echo "hl.dsp.focus({ window = \"address:$(address x1)\" })")" >/dev/null
    need "y1 fullscreen on 14, 13 on screen" \
        "$(clients | gojq -r '.[] | select(.class == "y1") | "\(.workspace.id) \(.fullscreen)"') $(hyprctl activeworkspace -j | gojq -r .id)" "14 2 13"
}
# Runs trelka 13 14 with the compositor stopped for 36 s by the wrapper's
# INTERRUPT mode, and waits for the compositor to go on again.
trelka_with_the_compositor_stopped() { # interrupt
    local t0=$SECONDS
    rm -f /tmp/interrupted /tmp/stopped
    run env PATH="/share/interrupting:$PATH" INTERRUPT="$1" trelka 13 14
    echo "# $kind: $scenario: the run took $((SECONDS - t0)) s: $err"
    need "the compositor was stopped" "$(cut -d' ' -f1 /tmp/interrupted 2>/dev/null)" stopped
    expect "the run gave up: status" "$status" 1
    for _ in $(seq 1 120); do
        [ -e /tmp/stopped ] || break
        sleep 0.5
    done
    need "the compositor goes on" "$([ -e /tmp/stopped ] && echo stopped || echo going)" going
    sleep 2
}
# The next run, whatever its two workspaces, leaves y1 on 14, fullscreen;
# then the states and the focus go back for the next scenario.
next_run_leaves_y1_on_14_fullscreen() { # check
    run_ok morvalen 20 21
    expect "$1" "$(clients | gojq -r '.[] | select(.class == "y1") | "\(.workspace.name) \(.fullscreen)"')" "14 2"
    reset_states
    focus_window home
}

# The compositor stops for longer than the patience right after y1, fullscreen
# on 14, went to its park: the run gives up and says where y1 waits; the next
# run, whatever its workspaces, brings it back to 14, still fullscreen.
scenario_silence_after_the_park() {
    scenario="silence after the park"
    local y1
    fullscreen_y1_with_13_on_screen
    trelka_with_the_compositor_stopped park
    expect "its line says where y1 waits" \
        "$([[ $err == "trelka: Hyprland did not answer for 30 seconds: "*"; out of sight till the next run brings them back: \"$y1\" on trelka-park-14" ]] && echo said)" said
    expect "y1 waits on its park" "$(clients | gojq -r '.[] | select(.class == "y1") | .workspace.name')" trelka-park-14
    next_run_leaves_y1_on_14_fullscreen "the next run brought y1 back to 14, fullscreen"
}

# The compositor stops for longer than the patience just as y1, fullscreen on
# 14, is sent to its park: no attempt of the park is answered, and it may be
# made once the compositor goes on (0.56 and 0.55 have made it). The run gives
# up and says y1 may be on its park; the next run, whatever its workspaces,
# leaves y1 on 14, still fullscreen.
scenario_silence_at_the_park() {
    scenario="silence at the park"
    local y1
    fullscreen_y1_with_13_on_screen
    trelka_with_the_compositor_stopped at-park
    expect "its line says y1 may be on its park" \
        "$([[ $err == "trelka: Hyprland did not answer for 30 seconds: "*"no answer to the move of \"$y1\""*"; \"$y1\" may be on trelka-park-14 till the next run brings it back" ]] && echo said)" said
    echo "# $kind: $scenario: once the compositor went on, y1 is on $(clients | gojq -r '.[] | select(.class == "y1") | .workspace.name')"
    next_run_leaves_y1_on_14_fullscreen "after the next run y1 is on 14, fullscreen"
}

# A run killed (SIGKILL) as y1, fullscreen on 14, goes to its park, whose
# move lands a second later; the next run, started at once, waits for it,
# then exchanges 13 and 14 with y1 still fullscreen. Then a focused window
# whose title holds hyprctl's own words for no answer: a run with its
# workspace on screen neither waits out the silence nor skips the focus.
scenario_killed_at_the_park_and_an_odd_title() {
    scenario="killed at the park, an odd title"
    local y1 before runs t0
    fullscreen_y1_with_13_on_screen
    before=$(snapshot)
    rm -f /tmp/interrupted
    runs=$( (env PATH="/share/interrupting:$PATH" INTERRUPT=kill-at-park trelka 13 14 >/dev/null 2>&1
        echo "first $?"
        trelka 13 14 2>&1
        echo "next $?") )
    need "the first run was killed at the park" "$(cut -d' ' -f1 /tmp/interrupted 2>/dev/null)" killed
    expect "the killed run, then the next at once" "$runs" $'first 137\nnext 0'
    expect "13 and 14 exchanged, y1 fullscreen" "$(snapshot)" "$(swapped 13 14 <<<"$before")"
    reset_states

    foot --app-id=t1 --title="Hyprland IPC didn't respond in time" -- sleep infinity >/dev/null 2>&1 &
    for _ in $(seq 1 120); do
        [ -n "$(address t1)" ] && break
        sleep 0.5
    done
    need "t1 opened" "$([ -n "$(address t1)" ] && echo yes)" yes
    place t1 13
    focus_window t1
    need "t1 focused on 13, its title hyprctl's words" \
        "$(hyprctl activeworkspace -j | gojq -r '"\(.id) \(.lastwindowtitle | contains("IPC didn'"'"'t respond in time"))"')" "13 true"
    t0=$SECONDS
    run_ok trelka 13 14
    expect "the run did not wait out the silence" "$([ $((SECONDS - t0)) -lt 25 ] && echo yes)" yes
    expect "a window that came to 13 has the focus" "$(focus)" "workspace 13, window $(last_used_on 13)"
    kill "$(clients | gojq -r '.[] | select(.class == "t1") | .pid')" 2>/dev/null
    reset_states
    focus_window home
}

# A second monitor shows 2 (with a tiled pair); the focused one shows 1.
scenario_two_monitors() {
    scenario="two monitors"
    local want screens_before second
    hyprctl output create headless >/dev/null
    second=$(hyprctl monitors -j | gojq -r '.[] | select(.name | startswith("HEADLESS")) | .name')
    place a1 2 && place a2 2
    dispatch "hl.dsp.workspace.move({ workspace = \"2\", monitor = \"$second\" })" "moveworkspacetomonitor 2 $second"
    focus_window home
    screens_before=$(screens)
    need "2 on the second monitor, 1 on the focused one" \
        "$(gojq -r 'map("\(.ws)\(if .focused then "*" else "" end)") | sort | join(" ")' <<<"$screens_before")" "1* 2"
    want=$(last_used_on 2)
    run_and_expect_desktop "trelka exchanged 1 and 2 across the monitors" trelka 1 2
    expect "each monitor shows the same workspace, the same one has the focus" "$(screens)" "$screens_before"
    expect "the focused monitor has a focused window" "$(focus)" "workspace 1, window $want"
    run_and_expect_desktop "trelka exchanged them back" trelka 1 2
    expect "home has the focus again" "$(focus)" "workspace 1, window home"
    expect "the monitors still show the same" "$(screens)" "$screens_before"
    hyprctl output remove "$second" >/dev/null
    focus_window home
}

# A window that closes after the list and before its move: the wrapper on
# PATH closes a2 just before the first move reaches the compositor.
scenario_closed_window() {
    scenario="window closed during the run"
    local before
    need "a2 is on 2" "$(clients | gojq -r '.[] | select(.class == "a2") | .workspace.id')" 2
    before=$(snapshot)
    rm -f /tmp/closed
    run env PATH="/share/closing:$PATH" CLOSE_CLASS=a2 trelka 2 6
    need "a2 was closed before the first move" "$([ -e /tmp/closed ] && echo yes)" yes
    expect "the other windows moved, a2 is gone" "$(snapshot)" \
        "$(swapped 2 6 <<<"$before" | gojq -c 'map(select(.class != "a2"))')"
    # 0.56.2 and 0.57 answer "ok" to the move of a window that is not there
    # (in either form), so the run has nothing to report.
    expect "trelka status" "$status" 0
    expect "trelka standard error" "$err" ""
    local reply
    if classic_config; then
        reply=$(hyprctl dispatch movetoworkspacesilent 3,address:0x1)
    else
        reply=$(hyprctl dispatch 'hl.dsp.window.move({ workspace = "3", follow = false, window = "address:0x1" })')
    fi
    expect "the compositor's reply to a move of no window" "$reply" ok
}

scenario_not_running() {
    scenario="compositor not running"
    local tool signature before
    before=$(snapshot)
    for tool in trelka morvalen; do
        for signature in unset gone; do
            if [ $signature = unset ]; then
                run env -u HYPRLAND_INSTANCE_SIGNATURE "$tool" 6 2 --output
            else
                run env HYPRLAND_INSTANCE_SIGNATURE=gone "$tool" 6 2 --output
            fi
            expect "$tool, signature $signature: status" "$status" 1
            expect "$tool, signature $signature: no output" "$out" ""
            expect "$tool, signature $signature: its own last line" "${err##*$'\n'}" \
                "$tool: got no window list from \"hyprctl clients -j | gojq -c -M\"; check that Hyprland is running and that hyprctl and gojq are on PATH"
        done
    done
    expect "nothing moved" "$(snapshot)" "$before"
}

# Two runs started together take turns. Each one either made its moves (and
# echoed them) or gave up with its message and moved nothing, and at least
# one made its moves. One window moves each time (home, from 1 to 7 and back).
scenario_overlapping_runs() {
    scenario="two runs together"
    local before after gave_up="an earlier trelka or morvalen run still holds" i ran=0 t0
    before=$(snapshot)
    need "only home is on 1" "$(clients | gojq -r '[.[] | select(.workspace.id == 1) | .class] | join(",")')" home
    local pids=()
    t0=$(date +%s.%N)
    for i in 1 2; do
        (
            trelka 1 7 --output >/tmp/o$i 2>/tmp/e$i
            echo $? >/tmp/s$i
            date +%s.%N >/tmp/t$i
        ) &
        pids+=($!)
    done
    # Only these two: the windows' terminals run in the background too.
    wait "${pids[@]}"
    for i in 1 2; do
        if [ "$(cat /tmp/s$i)" = 0 ] && [ -s /tmp/o$i ] && [ ! -s /tmp/e$i ]; then
            ran=$((ran + 1))
        elif [ "$(cat /tmp/s$i)" = 1 ] && [ ! -s /tmp/o$i ] && grep -q "$gave_up" /tmp/e$i; then
            :
        else
            fail "run $i: status $(cat /tmp/s$i), output $(cat /tmp/o$i), error $(cat /tmp/e$i)"
        fi
        echo "# $kind: two runs together: run $i ended after $(awk -v t="$(cat /tmp/t$i)" -v t0="$t0" 'BEGIN { printf "%.1f", t - t0 }') s, status $(cat /tmp/s$i)"
    done
    after=$(snapshot)
    if [ $ran = 2 ]; then
        expect "both ran, in turn: home is back" "$after" "$before"
    elif [ $ran = 1 ]; then
        expect "one ran, the other gave up: home is on 7" "$after" "$(swapped 1 7 <<<"$before")"
    else
        fail "neither run made its moves"
    fi
}

# A pinned window is shown on every workspace and listed on the one on
# screen: the tools leave it there, and it keeps the focus.
scenario_pinned() {
    scenario="pinned window"
    spawn p1
    focus_window p1 && toggle_floating && toggle_pin
    need "p1 is pinned on 1 and has the focus" \
        "$(clients | gojq -r '.[] | select(.class == "p1") | "\(.workspace.id) \(.pinned)"') $(focus)" \
        "1 true workspace 1, window p1"
    run_and_expect_desktop "trelka exchanged 1 and 12, p1 stayed" trelka 1 12
    expect "p1 kept the focus" "$(focus)" "workspace 1, window p1"
    run_and_expect_desktop "trelka exchanged them back, p1 stayed" trelka 1 12
    expect "p1 kept the focus again" "$(focus)" "workspace 1, window p1"
}

# Runs interrupted as the second dispatch goes out (the wrapper first on
# PATH): the compositor stopped for 8 s, then SIGTERM to the tool. Each run
# still makes every move; the one told to stop then ends by that signal.
scenario_interrupted() {
    scenario="interrupted runs"
    local before want moves t0 focused
    need "f1 and the group on 4, b1 on 3" \
        "$(clients | gojq -r '[.[] | select(.workspace.id == 3 or .workspace.id == 4) | "\(.class)@\(.workspace.id)"] | sort | join(" ")')" \
        "b1@3 f1@4 g1@4 g2@4"
    before=$(snapshot)
    focused=$(focus)
    want=$(swapped 4 3 <<<"$before")
    rm -f /tmp/interrupted /tmp/dispatches
    t0=$SECONDS
    run env PATH="/share/interrupting:$PATH" INTERRUPT=stop trelka 4 3
    echo "# $kind: $scenario: the run with the compositor stopped took $((SECONDS - t0)) s"
    need "the compositor was stopped during the run" "$(cut -d' ' -f1 /tmp/interrupted 2>/dev/null)" stopped
    expect "compositor stopped for 8 s at the second dispatch: status" "$status" 0
    expect "compositor stopped for 8 s at the second dispatch: standard error" "$err" ""
    expect "compositor stopped for 8 s at the second dispatch: 4 and 3 exchanged" "$(snapshot)" "$want"
    expect "compositor stopped for 8 s: no trelka or hyprctl left" "$(pgrep -x 'trelka|hyprctl' | wc -l)" 0
    expect "the focus stayed" "$(focus)" "$focused"

    moves=$( (on 4 3; on 3 4) | echoes)
    rm -f /tmp/interrupted /tmp/dispatches
    run env PATH="/share/interrupting:$PATH" INTERRUPT=term trelka 4 3 --output
    need "the run was told to stop" "$(cut -d' ' -f1 /tmp/interrupted 2>/dev/null)" told
    expect "SIGTERM at the second dispatch: the run ended by it" "$status" 143
    expect "SIGTERM at the second dispatch: standard error" "$err" ""
    expect "SIGTERM at the second dispatch: every move echoed" "$out" "$moves"
    expect "SIGTERM at the second dispatch: exchanged back" "$(snapshot)" "$before"
    expect "SIGTERM at the second dispatch: no trelka or hyprctl left" "$(pgrep -x 'trelka|hyprctl' | wc -l)" 0
    expect "the focus stayed" "$(focus)" "$focused"

    # The tool stopped for 22 s while its second move is answered, then
    # continued: the answer in hand counts, and each move is sent once.
    moves=$( (on 4 3; on 3 4) | echoes)
    rm -f /tmp/interrupted /tmp/dispatches
    run env PATH="/share/interrupting:$PATH" INTERRUPT=pause trelka 4 3 --output
    need "the tool was paused" "$(cut -d' ' -f1 /tmp/interrupted 2>/dev/null)" paused
    expect "tool stopped for 22 s at the second dispatch: status" "$status" 0
    expect "tool stopped for 22 s at the second dispatch: standard error" "$err" ""
    expect "tool stopped for 22 s at the second dispatch: each move sent once" "$out" "$moves"
    expect "tool stopped for 22 s at the second dispatch: 4 and 3 exchanged" "$(snapshot)" "$want"
    expect "the focus stayed" "$(focus)" "$focused"
}

echo "# $(hyprctl version | head -n 1)"
echo "# $kind: Hyprland $release, $config_form configuration, Lua only: $lua_only"
for scenario_run in scenario_start scenario_desktop scenario_swap_and_dump scenario_key_presses scenario_on_screen \
    scenario_empty_workspace scenario_group scenario_there_and_back scenario_two_monitors \
    scenario_closed_window scenario_not_running scenario_overlapping_runs scenario_pinned \
    scenario_interrupted scenario_states scenario_silence_after_the_park scenario_silence_at_the_park \
    scenario_killed_at_the_park_and_an_odd_title; do
    started=$SECONDS
    $scenario_run
    echo "# $kind: $scenario: $((SECONDS - started)) s; $(layout)"
done
echo "# $kind: $checks checks, $failures failed"
[ $failures = 0 ]
