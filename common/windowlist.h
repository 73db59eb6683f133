// The window list: the client query, what one client is for the tools, and
// the choice of the windows of the two workspaces.
#pragma once

#include <optional>
#include <vector>

#include "listreader.h"
#include "state.h"

struct Compositor;

/// The members of a client that the tools read: the list reader keeps these
/// alone, and readClient() makes them what a client is for the tools.
extern const MemberPaths client_members;

/// A window as the run knows it from the list, read once: its address, byte
/// for byte; its numbered workspace (0: none that an int holds), or for one
/// on a park the workspace it left; its place in the focus history (0:
/// focused last, -1: none); whether it is fullscreen or maximized, covering
/// its workspace. The run then notes where its moves take it.
struct ListedWindow {
    string address;
    int workspace = 0;
    int focus_rank = -1;
    bool covering = false;
    bool moved = false;   // a move of the run took it to `workspace`
    bool parked = false;  // on a park, or may be: not on `workspace` till a move is made
};

/// What one client of the list is for the tools: the window, what is wrong
/// with the client if anything is ("has no string \"address\""), and what
/// decides whether the run moves it.
struct ListedClient {
    std::optional<string> error;
    ListedWindow window;
    bool workspace_has_type = false;  // its workspace object has a "type", as from 0.57 on
    bool pinned = false;              // shown on every workspace
};

/// Reads one client, in one look at its members; the one place that decides
/// what a client of the list is.
ListedClient readClient(const json& client);

/// What the list says besides the addresses of windows_a and windows_b.
struct ListSummary {
    bool workspaces_have_type = false;  // written the 0.57 way
    std::vector<ListedWindow> windows;  // those of windows_a and windows_b, in list order
    std::vector<ListedWindow> parked;   // every window on a park, in list order
    // Every fullscreen or maximized window on a numbered workspace, in list
    // order, that is not on a park: one must make way for a window that
    // comes back from a park onto its workspace.
    std::vector<ListedWindow> covering;
};

/// Runs the client query, asked again while the compositor does not answer,
/// parses its text into `clientjson` as it comes and keeps it in `clients`,
/// then returns what pickApps() finds.
ListSummary getApps(Compositor& compositor);

/// Parses `clients` into `clientjson` and hands each element to tryAddApp(),
/// reading each once. Malformed data throws std::runtime_error with a message
/// that says what is wrong and where ("window list entry 3 has no string
/// \"address\""), and leaves both lists empty.
ListSummary pickApps();

/// The same, where `clientjson` already holds the parse of `clients`, and
/// `error` what it found.
ListSummary pickParsedApps(const std::optional<size_t>& error);

/// Appends the address of one client to the list of its workspace, if any; a
/// pinned window, shown on every workspace, stays where it is, and one on a
/// park counts as on the workspace it left. Returns what it read, with what
/// is wrong with a malformed client, which it leaves out of both lists.
ListedClient tryAddApp(const json& client);

/// Throws std::runtime_error, before anything moves, when the address of a
/// window the run would move cannot go into the compositor's dispatch.
void refuseUnsendable(const ListSummary& listed, const Compositor& compositor);
