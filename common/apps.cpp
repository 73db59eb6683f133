// Client query, selection and window moves.
#include "apps.h"

#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "exec.h"
#include "text.h"

const char* const client_query = "hyprctl clients -j | gojq -c -M";

namespace {

const char* const list_hint =
    "; check that Hyprland is running and that hyprctl and gojq are on PATH";

[[noreturn]] void badEntry(size_t index, const string& what) {
    throw std::runtime_error("window list entry " + std::to_string(index + 1) + " " + what);
}

// Builds `clientjson` from the parser's events, keeping only what is ever
// read: the elements of the top-level array, their "address" and "workspace",
// and the workspace's "id". Everything else is checked by the parser but
// never built, which is most of the cost of a large list; and no kept value
// nests deeper than four levels, whatever the text holds.
struct NeededMembers : nlohmann::json_sax<json> {
    json& root;
    std::vector<json*> open;  // the kept containers being filled, outermost first
    std::string next_key;     // the key of the member whose value comes next
    int skipped = 0;          // how deep inside a container that is not kept

    explicit NeededMembers(json& target) : root(target) {}

    bool wanted() const {
        switch (open.size()) {
            case 0:
                return true;
            case 1:
                return open.back()->is_array();
            case 2:
                return open.back()->is_object() &&
                       (next_key == "address" || next_key == "workspace");
            case 3:
                return open.back()->is_object() && next_key == "id";
            default:
                return false;
        }
    }
    json* place(json&& value) {
        if (open.empty()) return &(root = std::move(value));
        json& parent = *open.back();
        if (parent.is_array()) return &parent.emplace_back(std::move(value));
        return &(parent[next_key] = std::move(value));
    }
    bool scalar(json&& value) {
        if (skipped == 0 && wanted()) place(std::move(value));
        return true;
    }
    bool begin(json&& container) {
        if (skipped > 0 || !wanted()) {
            ++skipped;
        } else {
            open.push_back(place(std::move(container)));
        }
        return true;
    }
    bool end() {
        if (skipped > 0) {
            --skipped;
        } else {
            open.pop_back();
        }
        return true;
    }

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return scalar(value);
    }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t& value) override { return scalar(json::binary(std::move(value))); }
    bool start_object(std::size_t /*size*/) override { return begin(json::object()); }
    bool end_object() override { return end(); }
    bool start_array(std::size_t /*size*/) override { return begin(json::array()); }
    bool end_array() override { return end(); }
    bool key(string_t& name) override {
        if (skipped == 0) next_key = name;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        throw std::runtime_error("the window list is not valid JSON (error at byte " +
                                 std::to_string(position) + ")" + list_hint);
    }
};

void parseClients() {
    if (clients.find_first_not_of(" \t\r\n") == string::npos) {
        throw std::runtime_error(string("got no window list from \"") + client_query + "\"" +
                                 list_hint);
    }
    NeededMembers reader(clientjson);
    json::sax_parse(clients, &reader, json::input_format_t::json, true, false);
    if (!clientjson.is_array()) {
        throw std::runtime_error(string("the window list is not a JSON array but ") +
                                 clientjson.type_name() + list_hint);
    }
}

void checkClient(const json& client, size_t index) {
    if (!client.is_object())
        badEntry(index, string("is ") + client.type_name() + ", not an object");
    const auto workspace = client.find("workspace");
    if (workspace == client.end() || !workspace->is_object()) {
        badEntry(index, "has no \"workspace\" object");
    }
    const auto id = workspace->find("id");
    if (id == workspace->end() || !id->is_number_integer()) {
        badEntry(index, "has no integer \"id\" in its \"workspace\"");
    }
    const bool fits =
        id->is_number_unsigned()
            ? id->get<json::number_unsigned_t>() <=
                  static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())
            : id->get<json::number_integer_t>() >= std::numeric_limits<int>::min() &&
                  id->get<json::number_integer_t>() <= std::numeric_limits<int>::max();
    if (!fits) badEntry(index, "has a workspace id out of range: " + id->dump());
    const auto address = client.find("address");
    if (address == client.end() || !address->is_string()) {
        badEntry(index, "has no string \"address\"");
    }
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

// Echoes the command under --output, then runs it; a move that cannot even be
// started gets no reply, and the next one still runs.
string runMove(const std::vector<string>& args) {
    if (output) {
        const char* separator = "";
        for (const string& arg : args) std::cout << std::exchange(separator, " ") << arg;
        std::cout << '\n';
    }
    try {
        return exec(args);
    } catch (const std::runtime_error&) {
        return {};
    }
}

void refuse(const string& what) {
    if (++moves_refused == 1) first_refusal = what;
}

void tally(const string& reply) {
    if (reply == "ok\n" || reply == "ok") return;
    string text = reply;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    refuse(text.empty() ? "got no reply (check that hyprctl is on PATH)"
                        : "reply was " + printable(text));
}

}  // namespace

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
    for (size_t index = 0; index < clientjson.size(); ++index)
        checkClient(clientjson[index], index);
    for (const json& client : clientjson) tryAddApp(client);
}

void tryAddApp(const json& client) {
    const int id = client.at("workspace").at("id").get<int>();
    if (id == workspace_a) {
        windows_a.push_back(client.at("address").get<string>());
    } else if (id == workspace_b) {
        windows_b.push_back(client.at("address").get<string>());
    }
}

void moveWindow(const string& address, int n) {
    ++moves_run;
    if (!lua_dispatch) {
        const string reply = runMove(classicMove(address, n));
        lua_dispatch = readsOnlyLua(reply);
        if (!lua_dispatch) return tally(reply);
    }
    // The address becomes part of Lua source text: only the compositor's own
    // form can go there, so that no address can change what the text does.
    if (!isCompositorAddress(address)) {
        return refuse("was not sent: its address " + printable(address) +
                      " is not 0x and hexadecimal digits");
    }
    tally(runMove(luaMove(address, n)));
}
