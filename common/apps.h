// What the tools say to the compositor: the client query, the choice of
// windows by workspace, the move of one window, and the focus after the moves.
#pragma once

#include <optional>

#include "clientlist.h"
#include "state.h"

/// The fixed pipeline that lists the clients as compact JSON.
extern const char* const client_query;

/// The members of a client that the tools read: the list reader keeps these
/// alone, and readClient() makes them what a client is for the tools.
extern const MemberPaths client_members;

/// What one client of the list is for the tools.
struct ListedClient {
    string error;                  // what is wrong with it ("has no string \"address\""), or ""
    string address;                // kept byte for byte
    std::optional<int> workspace;  // its numbered workspace, if it is on one an int holds
    bool lua_only = false;         // listed the 0.57 way (its workspace has a "type")
    int focus_rank = -1;           // its place in the focus history (0: focused last), or -1
    bool pinned = false;           // shown on every workspace
};

/// Reads one client, in one look at its members; the one place that decides
/// what a client of the list is.
ListedClient readClient(const json& client);

/// Runs the client query, keeps its text in `clients`, then pickApps().
void getApps();

/// Parses `clients` into `clientjson` and fills `windows_a` and `windows_b`.
/// The whole list is checked first: malformed data throws std::runtime_error
/// with a message that says what is wrong and where, and leaves both lists empty.
/// A list printed the 0.57 way sets `lua_dispatch`.
void pickApps();

/// Appends the address of one client to the list of its workspace, if any; a
/// pinned window, shown on every workspace, stays where it is, and a client
/// that readClient() finds malformed is passed over (pickApps refuses the list).
void tryAddApp(const json& client);

/// Echoes the move under --output, runs it, and tallies a refused reply.
/// Before the first move of a run whose focused window is on one of the two
/// workspaces, asks which workspace is on screen.
void moveWindow(const string& address, int n);

/// Shows a run's error line in the compositor's error banner, for a run
/// whose standard error no one reads (a key binding's). Its reply and any
/// failure to start it are ignored.
void notifyError(const string& line);

/// After the moves: when the workspace on screen is one of the two, focuses
/// its window used most recently, unless that is the focused window and it
/// stayed. Sent in the form the moves used, echoed like them under --output.
void focusWorkspaceOnScreen();
