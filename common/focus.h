// The focus after the moves. Silent moves never hand the keyboard focus to a
// window that arrives, so a run that empties the workspace on screen would
// leave nothing focused; the run gives the focus to a window there instead.
#pragma once

#include <string>

/// Notes a window of the two workspaces, in list order: its workspace and its
/// place in the focus history (0: the window focused last; negative: none).
void trackWindow(const std::string& address, int workspace, int focus_rank);

/// Forgets the windows noted and the workspace on screen.
void forgetWindows();

/// Before the first move: when the focused window is one of those noted, asks
/// the compositor which workspace is on screen; otherwise the run tracks nothing.
void lookBeforeMoving();

/// A move the compositor accepted: the window at `address` is now on `n`.
void windowMoved(const std::string& address, int n);

/// After the moves: when the workspace on screen is one of the two, focuses
/// its window used most recently, unless that is the focused window and it
/// stayed. Sent in the form the moves used, echoed like them under --output.
void focusWorkspaceOnScreen();
