// Client query, selection, window moves, and the focus after them.
#include "apps.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "clientlist.h"
#include "exec.h"
#include "text.h"

const char* const client_query = "hyprctl clients -j | gojq -c -M";

const MemberPaths client_members = {
    {"address"}, {"workspace", "id"}, {"workspace", "type"}, {"focusHistoryID"}, {"pinned"}};

using namespace std::string_view_literals;

namespace {

const char* const list_hint =
    "; check that Hyprland is running and that hyprctl and gojq are on PATH";

void parseClients() {
    if (clients.find_first_not_of(" \t\r\n") == string::npos) {
        throw std::runtime_error(string("got no window list from \"") + client_query + "\"" +
                                 list_hint);
    }
    const size_t error = parseClientList(clients, clientjson, client_members);
    if (error != 0) {
        throw std::runtime_error("the window list is not valid JSON (error at byte " +
                                 std::to_string(error) + ")" + list_hint);
    }
    if (!clientjson.is_array()) {
        throw std::runtime_error(string("the window list is not a JSON array but ") +
                                 clientjson.type_name() + list_hint);
    }
}

// A JSON integer as an int, if an int can hold it: workspace ids are
// unsigned 32-bit from 0.57 on, and one beyond the int range can be neither
// of the two workspaces.
std::optional<int> intValue(const json& number) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<json::number_unsigned_t>();
        if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    }
    if (!number.is_number_integer()) return std::nullopt;
    const auto value = number.get<json::number_integer_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::vector<string> classicMove(const string& address, int n) {
    return {"hyprctl", "dispatch", "movetoworkspacesilent",
            std::to_string(n) + ",address:" + address};
}

std::vector<string> luaMove(const string& address, int n) {
    return {"hyprctl", "dispatch",
            "hl.dsp.window.move({ workspace = \"" + std::to_string(n) +
                "\", follow = false, window = \"address:" + address + "\" })"};
}

bool isCompositorAddress(const string& address) {
    return address.size() > 2 && address.compare(0, 2, "0x") == 0 &&
           address.find_first_not_of("0123456789abcdefABCDEF", 2) == string::npos;
}

// A compositor configured in Lua wraps a classic dispatch in hl.dispatch(...),
// fails to run it, and says so.
bool readsOnlyLua(const string& reply) {
    return reply.compare(0, 6, "error:") == 0 && reply.find("hl.dispatch") != string::npos;
}

// Echoes a dispatch (a move or a focus) under --output, then runs it.
string runDispatch(const std::vector<string>& args) {
    if (output) {
        const char* separator = "";
        for (const string& arg : args) std::cout << std::exchange(separator, " ") << arg;
        std::cout << '\n';
    }
    return exec(args);
}

void refuse(const string& what) {
    if (++moves_refused == 1) first_refusal = what;
}

// Only the focus step reads where the windows went: a run that will not
// focus anything tracks nothing.
void markMoved(const string& address, int n) {
    if (workspace_on_screen == 0) return;
    const auto [first, last] = placed_by_address.equal_range(address);
    for (auto entry = first; entry != last; ++entry) {
        placed[entry->second].workspace = n;
        placed[entry->second].moved = true;
    }
}

// `placed` is complete and no longer grows once the moves begin, so views of
// its addresses stay valid for the run.
void indexPlaced() {
    placed_by_address.reserve(placed.size());
    for (size_t index = 0; index < placed.size(); ++index) {
        placed_by_address.emplace(placed[index].address, index);
    }
}

// Counts a refused move; a move the compositor accepted moves the window
// along in `placed`.
void tally(string reply, const string& address, int n) {
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    if (reply == "ok") return markMoved(address, n);
    refuse(reply.empty() ? "got no reply (check that hyprctl is on PATH)"
                         : "reply was " + printable(reply));
}

bool focusedWindowIsPlaced() {
    return std::any_of(placed.begin(), placed.end(),
                       [](const Placed& window) { return window.focus_rank == 0; });
}

// The workspace the focused monitor shows, or 0 when the compositor does not
// say (not running, an old release, a named workspace): then focus is left alone.
int askWorkspaceOnScreen() {
    string reply;
    try {
        reply = exec(std::vector<string>{"hyprctl", "activeworkspace", "-j"});
    } catch (const std::runtime_error&) {
        return 0;
    }
    const json workspace = json::parse(reply, nullptr, false);
    if (!workspace.is_object()) return 0;
    const auto id = workspace.find("id");
    if (id == workspace.end()) return 0;
    return std::max(intValue(*id).value_or(0), 0);
}

// Of the windows on `workspace` once the moves are done, the one used most
// recently; windows without a place in the history come last, in list order.
const Placed* lastUsedOn(int workspace) {
    const Placed* best = nullptr;
    const auto rank = [](const Placed& window) {
        return window.focus_rank < 0 ? std::numeric_limits<int>::max() : window.focus_rank;
    };
    for (const Placed& window : placed) {
        if (window.workspace != workspace) continue;
        if (best == nullptr || rank(window) < rank(*best)) best = &window;
    }
    return best;
}

std::vector<string> classicFocus(const string& address) {
    return {"hyprctl", "dispatch", "focuswindow", "address:" + address};
}

std::vector<string> luaFocus(const string& address) {
    return {"hyprctl", "dispatch", "hl.dsp.focus({ window = \"address:" + address + "\" })"};
}

void sendMove(const string& address, int n) {
    if (!lua_dispatch) {
        const string reply = runDispatch(classicMove(address, n));
        lua_dispatch = readsOnlyLua(reply);
        if (!lua_dispatch) return tally(reply, address, n);
    }
    // The address becomes part of Lua source text: only the compositor's own
    // form can go there, so that no address can change what the text does.
    if (!isCompositorAddress(address)) {
        return refuse("was not sent: its address " + printable(address) +
                      " is not 0x and hexadecimal digits");
    }
    tally(runDispatch(luaMove(address, n)), address, n);
}

// A pinned window is shown on every workspace and listed on the one on
// screen; moving it shows nothing new, and on 0.57 takes the keyboard focus
// from it when it has it.
void addListed(const ListedClient& listed) {
    const std::optional<int> id = listed.workspace;
    if (!listed.error.empty() || !id || (*id != workspace_a && *id != workspace_b) ||
        listed.pinned) {
        return;
    }
    (*id == workspace_a ? windows_a : windows_b).push_back(listed.address);
    placed.push_back(Placed{listed.address, *id, listed.focus_rank, false});
}

}  // namespace

// A window on a special or named workspace has no numbered workspace: a
// negative "id" before 0.57, none at all from 0.57 on. Neither is an error.
// Release 0.57 added "type" to the workspace object. Members that only help
// (the focus history, pinned) are taken when they have their type, and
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
    for (const auto& [key, value] : client.get_ref<const json::object_t&>()) {
        if (key == "workspace"sv) {
            workspace = &value;
        } else if (key == "address"sv) {
            address = &value;
        } else if (key == "focusHistoryID"sv) {
            rank = &value;
        } else if (key == "pinned"sv) {
            pinned = &value;
        }
    }
    if (workspace == nullptr || !workspace->is_object()) {
        listed.error = "has no \"workspace\" object";
        return listed;
    }
    const auto id = workspace->find("id");
    if (id != workspace->end() && !id->is_number_integer()) {
        listed.error = "has an \"id\" in its \"workspace\" that is not an integer: " + id->dump();
        return listed;
    }
    if (address == nullptr || !address->is_string()) {
        listed.error = "has no string \"address\"";
        return listed;
    }
    listed.address = address->get_ref<const string&>();
    if (id != workspace->end()) listed.workspace = intValue(*id);
    listed.lua_only = workspace->contains("type");
    if (rank != nullptr) listed.focus_rank = std::max(intValue(*rank).value_or(-1), -1);
    listed.pinned = pinned != nullptr && pinned->is_boolean() && pinned->get<bool>();
    return listed;
}

void getApps() {
    try {
        clients = exec(client_query);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(string("could not start \"") + client_query + "\" (" +
                                 error.what() + ")");
    }
    pickApps();
}

void pickApps() {
    parseClients();
    bool lua_only = false;
    for (size_t index = 0; index < clientjson.size(); ++index) {
        const ListedClient listed = readClient(clientjson[index]);
        if (!listed.error.empty()) {
            // A list with one malformed entry picks nothing at all.
            windows_a.clear();
            windows_b.clear();
            placed.clear();
            throw std::runtime_error("window list entry " + std::to_string(index + 1) + " " +
                                     listed.error);
        }
        addListed(listed);
        lua_only = lua_only || listed.lua_only;
    }
    // A compositor that lists windows the 0.57 way reads only Lua: a classic
    // dispatch there can never succeed.
    lua_dispatch = lua_only;
}

void tryAddApp(const json& client) { addListed(readClient(client)); }

void moveWindow(const string& address, int n) {
    // Silent moves never hand focus to a window that arrives, so the run
    // must know, before anything leaves, whether the user looks at one of
    // the two workspaces.
    if (moves_run == 0 && focusedWindowIsPlaced()) {
        workspace_on_screen = askWorkspaceOnScreen();
        if (workspace_on_screen != 0) indexPlaced();
    }
    ++moves_run;
    // A move that cannot even be started (no descriptor or memory left) is
    // refused with the system's reason, and the next one still runs.
    try {
        sendMove(address, n);
    } catch (const std::runtime_error& error) {
        refuse(string("could not be started (") + error.what() + ")");
    }
}

// A request of hyprctl rather than a dispatch, so one form for both
// configuration formats: icon 3 is the error icon, colour 0 the icon's own.
void notifyError(const string& line) {
    try {
        exec(std::vector<string>{"hyprctl", "notify", "3", "10000", "0", line});
    } catch (const std::runtime_error&) {
    }
}

void focusWorkspaceOnScreen() {
    if (workspace_on_screen == 0) return;
    const Placed* const window = lastUsedOn(workspace_on_screen);
    // The focused window that stayed where it was still has the focus.
    if (window == nullptr || (window->focus_rank == 0 && !window->moved)) return;
    // The windows are where they belong by now: a focus that fails leaves the
    // desktop as a run without it would, so its reply is not judged.
    try {
        if (!lua_dispatch) {
            runDispatch(classicFocus(window->address));
        } else if (isCompositorAddress(window->address)) {
            runDispatch(luaFocus(window->address));
        }
    } catch (const std::runtime_error&) {
    }
}
