// The tool state, built before main and owned by the process.
#include "state.h"

#include <nlohmann/json.hpp>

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

void resetToolState() {
    workspace_a = 0;
    workspace_b = 0;
    output = false;
    clients.clear();
    clientjson = nullptr;
    windows_a.clear();
    windows_b.clear();
}
