// libFuzzer target: arbitrary bytes as the client list, through everything the
// tools do with it before a move. Every input must either pick windows or
// raise the tools' own error (std::runtime_error); anything else is a finding.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "apps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetToolState();
    workspace_a = 5;
    workspace_b = 1;
    clients.assign(reinterpret_cast<const char*>(data), size);
    try {
        pickApps();
    } catch (const std::runtime_error&) {
        if (!windows_a.empty() || !windows_b.empty()) std::abort();  // picked from a bad list
        return 0;
    }
    if (windows_a.size() + windows_b.size() > clientjson.size()) std::abort();
    return 0;
}
