// libFuzzer target: arbitrary bytes as the client list, through everything the
// tools do with it before a move. Every input must either pick windows or
// raise the tools' own error (std::runtime_error); anything else is a finding,
// and so is a text the list reader judges otherwise than nlohmann/json does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "../tests/member_at.h"
#include "feed.h"
#include "listreader.h"
#include "text.h"
#include "windowlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetToolState();
    workspace_a = 5;
    workspace_b = 1;
    clients.assign(reinterpret_cast<const char*>(data), size);
    // The list reader must accept exactly what nlohmann/json's full parse
    // accepts, but for a NUL byte, where nlohmann/json stops reading and the
    // reader refuses.
    const bool valid = clients.find('\0') == string::npos && json::accept(clients, false);
    // Read as it comes from a pipe, in pieces, the list gets the same result.
    json at_once;
    json fed;
    string come;
    OutputFeed feed{come, [&come] {
                        if (come.size() == clients.size()) return false;
                        come.append(clients, come.size(), 7);
                        return true;
                    }};
    if (parseKeepingMembers(feed, fed, client_members) !=
            parseKeepingMembers(clients, at_once, client_members) ||
        fed != at_once) {
        std::abort();
    }
    try {
        pickApps();
    } catch (const std::runtime_error& error) {
        if (!windows_a.empty() || !windows_b.empty()) std::abort();  // picked from a bad list
        const bool syntax = std::strstr(error.what(), "not valid JSON") != nullptr;
        if (syntax == valid && !isBlank(clients)) std::abort();
        return 0;
    }
    if (!valid) std::abort();
    if (windows_a.size() + windows_b.size() > clientjson.size()) std::abort();
    // What was kept of the members the tools read is what the full parse holds.
    const json full = json::parse(clients);
    for (size_t i = 0; i < full.size(); ++i) {
        for (const auto& path : client_members) {
            const json* const kept = memberAt(clientjson[i], path);
            const json* const whole = memberAt(full[i], path);
            if ((kept == nullptr) != (whole == nullptr)) std::abort();
            if (kept != nullptr && (*kept != *whole || kept->type() != whole->type())) std::abort();
        }
    }
    return 0;
}
