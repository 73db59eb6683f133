// The process-wide state of one run: the two workspaces, the --output flag,
// the client list as read and parsed, and the windows picked from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;
using string = std::string;

extern int workspace_a;
extern int workspace_b;
extern bool output;
extern string clients;
extern json& clientjson;
extern std::vector<string> windows_a;
extern std::vector<string> windows_b;

/// What the moves of this run got back, for the report at the end: how many
/// ran, how many were refused, and what happened to the first refused one
/// (a clause such as `reply was "Window not found"`).
extern int moves_run;
extern int moves_refused;
extern string first_refusal;

/// Set when the client list (0.57's) or a move's reply shows a compositor that
/// reads only Lua dispatches; every later move of the run is then sent in the
/// Lua form.
extern bool lua_dispatch;

/// A window of the two workspaces, in list order: where it is now (moved
/// along by every move the compositor accepts) and its place in the focus
/// history (0: the window focused last; -1: not given).
struct Placed {
    string address;
    int workspace;
    int focus_rank;
    bool moved;
};
extern std::vector<Placed> placed;

/// The entries of `placed` by address, built at the first move of a run that
/// may focus a window afterwards, so that each accepted move finds its window
/// at once. The views point into `placed`, which no longer changes by then.
extern std::unordered_multimap<std::string_view, size_t> placed_by_address;

/// The workspace on the focused monitor, asked before the first move when
/// the focused window is on one of the two workspaces; 0 when not known.
extern int workspace_on_screen;

/// Puts every variable back to its initial value (for tests and the fuzzer).
void resetToolState();
