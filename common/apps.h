// What the tools say to the compositor: the client query, the choice of
// windows by workspace, and the move of one window.
#pragma once

#include "state.h"

/// The fixed pipeline that lists the clients as compact JSON.
extern const char* const client_query;

/// Runs the client query, keeps its text in `clients`, then pickApps().
void getApps();

/// Parses `clients` into `clientjson` and fills `windows_a` and `windows_b`.
/// The whole list is checked first: malformed data throws std::runtime_error
/// with a message that says what is wrong and where, and leaves both lists empty.
/// A list printed the 0.57 way sets `lua_dispatch`.
void pickApps();

/// Appends the address of one checked client to the list of its workspace, if
/// any; a pinned window, shown on every workspace, stays where it is.
void tryAddApp(const json& client);

/// Echoes the move under --output, runs it, and tallies a refused reply.
/// Before the first move of a run whose focused window is on one of the two
/// workspaces, asks which workspace is on screen.
void moveWindow(const string& address, int n);

/// After the moves: when the workspace on screen is one of the two, focuses
/// its window used most recently, unless that is the focused window and it
/// stayed. Sent in the form the moves used, echoed like them under --output.
void focusWorkspaceOnScreen();
