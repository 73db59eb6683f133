// The client query, the reading of each client, and the choice of windows.
#include "windowlist.h"

#include <unistd.h>

#include <cmath>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compositor.h"
#include "feed.h"
#include "output.h"
#include "text.h"

const MemberPaths client_members = {
    {"address"},        {"workspace", "id"}, {"workspace", "type"}, {"workspace", "name"},
    {"focusHistoryID"}, {"pinned"},          {"fullscreen"}};

using namespace std::string_view_literals;

namespace {

const char* const list_hint =
    "; check that Hyprland is running and that hyprctl and gojq are on PATH";

// What the parse of `clients` into `clientjson` found, judged.
void judgeList(const std::optional<size_t>& error) {
    if (isBlank(clients)) {
        throw std::runtime_error(string("got no window list from \"") + client_query + "\"" +
                                 list_hint);
    }
    if (error) {
        throw std::runtime_error("the window list is not valid JSON (error at byte " +
                                 std::to_string(*error) + ")" + list_hint);
    }
    if (!clientjson.is_array()) {
        throw std::runtime_error(string("the window list is not a JSON array but ") +
                                 clientjson.type_name() + list_hint);
    }
}

// A JSON value's type, for a message: "a string", "an array", "null".
string kindOf(const json& value) {
    if (value.is_null()) return "null";
    return (value.is_array() || value.is_object() ? "an " : "a ") + string(value.type_name());
}

// A whole number too large for 64 bits, which the parse gives as a float:
// an integer still, though too large to be a workspace number.
bool isBeyondEveryInteger(const json& number) {
    if (!number.is_number_float()) return false;
    const double value = number.get<double>();
    return std::trunc(value) == value && std::fabs(value) >= 0x1p63;
}

// "fullscreen": a bool in old releases, then 0 (none), 1 (maximized), 2
// (fullscreen) or 3 (both).
bool isCovering(const json& fullscreen) {
    if (fullscreen.is_boolean()) return fullscreen.get<bool>();
    return fullscreen.is_number_integer() && intValue(fullscreen).value_or(0) != 0;
}

// A pinned window is shown on every workspace and listed on the one on
// screen; moving it shows nothing new, and on 0.57 takes the keyboard focus
// from it when it has it.
bool isPicked(const ListedClient& listed) {
    const int id = listed.window.workspace;
    return !listed.error && (id == workspace_a || id == workspace_b) && !listed.pinned;
}

// A park is a named workspace: a negative id before 0.57, none from 0.57 on.
// A window on one counts as on the workspace it left.
void readPark(const json* name, ListedClient& listed) {
    if (listed.window.workspace > 0 || name == nullptr || !name->is_string()) return;
    const std::optional<int> left = parkedFrom(name->get_ref<const string&>());
    if (!left) return;
    listed.window.workspace = *left;
    listed.window.parked = true;
}

// What the run needs to know of a client besides its address in the lists.
void note(const ListedClient& listed, ListSummary& summary) {
    summary.workspaces_have_type = summary.workspaces_have_type || listed.workspace_has_type;
    const ListedWindow& window = listed.window;
    if (window.parked) summary.parked.push_back(window);
    if (window.covering && !window.parked && window.workspace > 0 && !listed.pinned) {
        summary.covering.push_back(window);
    }
    if (isPicked(listed)) summary.windows.push_back(listed.window);
}

void refuseAddress(const string& address, int workspace, const string& reason) {
    throw std::runtime_error("the address " + inQuotes(address) + " of a window on workspace " +
                             std::to_string(workspace) + " " + reason + "; no window was moved");
}

}  // namespace

// A window on a special or named workspace has no numbered workspace: a
// negative "id" before 0.57, none at all from 0.57 on. Neither is an error.
// Release 0.57 added "type" to the workspace object. Members that only help
// (the focus history, pinned, fullscreen) are taken when they have their type, and
// otherwise left aside.
ListedClient readClient(const json& client) {
    ListedClient listed;
    if (!client.is_object()) {
        listed.error = string("is ") + client.type_name() + ", not an object";
        return listed;
    }
    // One pass over the members rather than a search for each: this runs
    // for every window of the desktop.
    const json* workspace = nullptr;
    const json* address = nullptr;
    const json* rank = nullptr;
    const json* pinned = nullptr;
    const json* fullscreen = nullptr;
    for (const auto& [key, value] : client.get_ref<const json::object_t&>()) {
        if (key == "workspace"sv) {
            workspace = &value;
        } else if (key == "address"sv) {
            address = &value;
        } else if (key == "focusHistoryID"sv) {
            rank = &value;
        } else if (key == "pinned"sv) {
            pinned = &value;
        } else if (key == "fullscreen"sv) {
            fullscreen = &value;
        }
    }
    if (workspace == nullptr || !workspace->is_object()) {
        listed.error = "has no \"workspace\" object";
        return listed;
    }
    const json* id = nullptr;
    const json* name = nullptr;
    for (const auto& [key, value] : workspace->get_ref<const json::object_t&>()) {
        if (key == "id"sv) {
            id = &value;
        } else if (key == "name"sv) {
            name = &value;
        } else if (key == "type"sv) {
            listed.workspace_has_type = true;
        }
    }
    if (id != nullptr && !id->is_number_integer() && !isBeyondEveryInteger(*id)) {
        // Its type, not the value: the value may be anything, of any size.
        listed.error =
            "has an \"id\" in its \"workspace\" that is not an integer but " + kindOf(*id);
        return listed;
    }
    if (address == nullptr || !address->is_string()) {
        listed.error = "has no string \"address\"";
        return listed;
    }
    ListedWindow& window = listed.window;
    window.address = address->get_ref<const string&>();
    if (id != nullptr) window.workspace = intValue(*id).value_or(0);
    if (rank != nullptr) window.focus_rank = intValue(*rank).value_or(-1);
    window.covering = fullscreen != nullptr && isCovering(*fullscreen);
    listed.pinned = pinned != nullptr && pinned->is_boolean() && pinned->get<bool>();
    readPark(name, listed);
    return listed;
}

// A large list takes a while to parse, and gojq a while to write it: the
// parse keeps up with it as it comes.
ListSummary getApps(Compositor& compositor) {
    json parsed;
    std::optional<size_t> parse_error;
    const ReadAlong parse = [&parsed, &parse_error](OutputFeed& feed) {
        parse_error = parseKeepingMembers(feed, parsed, client_members);
    };
    ClientList list;
    try {
        list = listClients(compositor, parse);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(string("could not start \"") + client_query + "\" (" +
                                 error.what() + ")");
    }
    try {
        if (!list.text) {
            throw std::runtime_error(whyGone(compositor.patience, inQuotes(client_query)) +
                                     "; no window was moved");
        }
        clients = std::move(*list.text);
        clientjson = std::move(parsed);
        return pickParsedApps(parse_error);
    } catch (const std::runtime_error&) {
        // What hyprctl or gojq said explains a list that failed, and only that.
        writeNow(STDERR_FILENO, list.errors);
        throw;
    }
}

ListSummary pickApps() {
    return pickParsedApps(parseKeepingMembers(clients, clientjson, client_members));
}

// A list with one malformed entry picks nothing at all.
ListSummary pickParsedApps(const std::optional<size_t>& error) {
    windows_a.clear();
    windows_b.clear();
    judgeList(error);
    ListSummary summary;
    for (size_t index = 0; index < clientjson.size(); ++index) {
        const ListedClient listed = tryAddApp(clientjson[index]);
        if (listed.error) {
            windows_a.clear();
            windows_b.clear();
            throw std::runtime_error("window list entry " + std::to_string(index + 1) + " " +
                                     *listed.error);
        }
        note(listed, summary);
    }
    return summary;
}

ListedClient tryAddApp(const json& client) {
    ListedClient listed = readClient(client);
    if (isPicked(listed)) {
        (listed.window.workspace == workspace_a ? windows_a : windows_b)
            .push_back(listed.window.address);
    }
    return listed;
}

// A NUL byte would end the argument early, and name another window; one too
// long would fail that move alone, the others made.
void refuseUnsendable(const ListSummary& listed, const Compositor& compositor) {
    const auto check = [&compositor](const string& address, int workspace) {
        if (address.find('\0') != string::npos) {
            refuseAddress(address, workspace, "holds a NUL byte, which no dispatch can carry");
        }
        if (!dispatchCanHold(address)) {
            refuseAddress(address, workspace,
                          "is " + std::to_string(address.size()) +
                              " bytes long, more than an argument of hyprctl can hold");
        }
        if (!dispatchCanCarry(compositor, address)) {
            refuseAddress(address, workspace,
                          "is not 0x and hexadecimal digits, the only form a Lua dispatch takes");
        }
    };
    for (const ListedWindow& window : listed.windows) check(window.address, window.workspace);
    for (const ListedWindow& window : listed.parked) check(window.address, window.workspace);
    if (listed.parked.empty()) return;
    for (const ListedWindow& window : listed.covering) check(window.address, window.workspace);
}
