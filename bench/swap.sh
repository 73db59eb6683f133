#!/usr/bin/env bash
# What a user would write instead of trelka: exchange the windows of two workspaces.
a=$1 b=$2
clients=$(hyprctl clients -j)
mapfile -t on_a < <(jq -r --argjson ws "$a" '.[] | select(.workspace.id == $ws) | .address' <<<"$clients")
mapfile -t on_b < <(jq -r --argjson ws "$b" '.[] | select(.workspace.id == $ws) | .address' <<<"$clients")
for window in "${on_a[@]}"; do hyprctl dispatch movetoworkspacesilent "$b,address:$window" >/dev/null; done
for window in "${on_b[@]}"; do hyprctl dispatch movetoworkspacesilent "$a,address:$window" >/dev/null; done
