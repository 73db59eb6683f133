// The tool state, built before main and owned by the process.
#include "state.h"

int workspace_a = 0;
int workspace_b = 0;
bool output = false;
string clients;
// Never destroyed: freeing thousands of parsed clients one by one at exit
// would cost more than the rest of a short run. It stays reachable, so leak
// checkers do not count it.
json& clientjson = *new json;
std::vector<string> windows_a;
std::vector<string> windows_b;

int moves_run = 0;
int moves_refused = 0;
string first_refusal;
bool lua_dispatch = false;
std::vector<Placed> placed;
std::unordered_multimap<std::string_view, size_t> placed_by_address;
int workspace_on_screen = 0;

void resetToolState() {
    workspace_a = 0;
    workspace_b = 0;
    output = false;
    clients.clear();
    clientjson = nullptr;
    windows_a.clear();
    windows_b.clear();
    moves_run = 0;
    moves_refused = 0;
    first_refusal.clear();
    lua_dispatch = false;
    placed_by_address.clear();
    placed.clear();
    workspace_on_screen = 0;
}
