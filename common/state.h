// The process-wide state of one run: the two workspaces, the --output flag,
// the client list as read and parsed, and the windows picked from it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;
using string = std::string;

extern int workspace_a;
extern int workspace_b;
extern bool output;
extern string clients;
extern json clientjson;
extern std::vector<string> windows_a;
extern std::vector<string> windows_b;

/// What the moves of this run got back: how many ran, how many the compositor
/// refused, and the first refusal's reply, for the report at the end.
extern int moves_run;
extern int moves_refused;
extern string first_refusal;

/// Puts every variable back to its initial value (for tests and the fuzzer).
void resetToolState();
