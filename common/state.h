// The process-wide state of one run: the two workspaces, the --output flag,
// the client list as read and parsed, and the windows picked from it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

using json = nlohmann::json;
using string = std::string;

extern int workspace_a;
extern int workspace_b;
extern bool output;
extern string clients;
extern json& clientjson;
extern std::vector<string> windows_a;
extern std::vector<string> windows_b;

/// Puts the seven variables back to their initial values (for tests and the fuzzer).
void resetToolState();
