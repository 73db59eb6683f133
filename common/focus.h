// The focus after the moves. Silent moves never hand the keyboard focus to a
// window that arrives, so a run that empties the workspace on screen would
// leave nothing focused; the run gives the focus to a window there instead.
// Handed what the run knows, it asks nothing itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windowlist.h"

/// Whether the focus may have to move: only when the focused window is one of
/// `windows`, those of the two workspaces. Only then does the run ask, before
/// its first move, which workspace is on screen.
bool focusMayMove(const std::vector<ListedWindow>& windows);

/// After the moves, with each of `windows` where its moves took it: the
/// window known to be on `workspace_on_screen` (not on a park) used most
/// recently (a fullscreen or maximized one before any other), or nothing
/// when that is the focused window and it stayed, or the workspace holds
/// none of them.
std::optional<std::string> windowToFocus(const std::vector<ListedWindow>& windows,
                                         int workspace_on_screen);
