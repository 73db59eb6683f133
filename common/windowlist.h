// The window list: the client query, what one client is for the tools, and
// the choice of the windows of the two workspaces.
#pragma once

#include <optional>
#include <vector>

#include "focus.h"
#include "listreader.h"
#include "state.h"

struct Compositor;

/// The members of a client that the tools read: the list reader keeps these
/// alone, and readClient() makes them what a client is for the tools.
extern const MemberPaths client_members;

/// What one client of the list is for the tools.
struct ListedClient {
    std::optional<string> error;      // what is wrong with it ("has no string \"address\"")
    string address;                   // kept byte for byte
    std::optional<int> workspace;     // its numbered workspace, if it is on one an int holds
    bool workspace_has_type = false;  // its workspace object has a "type", as from 0.57 on
    int focus_rank = -1;              // its place in the focus history (0: focused last), or -1
    bool pinned = false;              // shown on every workspace
    bool covering = false;            // fullscreen or maximized: it covers its workspace
    bool parked = false;              // on a park: `workspace` is the one it left
};

/// Reads one client, in one look at its members; the one place that decides
/// what a client of the list is.
ListedClient readClient(const json& client);

/// A window that waits on a park, and the workspace it left.
struct ParkedWindow {
    string address;
    int workspace;
};

/// What the list says besides the addresses of windows_a and windows_b.
struct ListSummary {
    bool workspaces_have_type = false;   // written the 0.57 way
    std::vector<TrackedWindow> windows;  // those of windows_a and windows_b, in list order
    std::vector<ParkedWindow> parked;    // every window on a park, in list order
};

/// Runs the client query, asked again while the compositor does not answer,
/// keeps its text in `clients`, then returns what pickApps() finds.
ListSummary getApps(Compositor& compositor);

/// Parses `clients` into `clientjson` and hands each element to tryAddApp(),
/// reading each once. Malformed data throws std::runtime_error with a message
/// that says what is wrong and where, and leaves both lists empty.
ListSummary pickApps();

/// Appends the address of one client to the list of its workspace, if any; a
/// pinned window, shown on every workspace, stays where it is, and one on a
/// park counts as on the workspace it left. Returns what it read. Throws
/// std::runtime_error saying what is wrong with a client that readClient()
/// finds malformed.
ListedClient tryAddApp(const json& client);

/// Throws std::runtime_error, before anything moves, when the address of a
/// window the run would move cannot go into the compositor's dispatch.
void refuseUnsendable(const ListSummary& listed, const Compositor& compositor);
