// A stand-in for Hyprland's hyprctl, for the tests and the demo. It keeps a
// desktop (the client list) in a JSON file and answers the two requests the
// tools make, as the real program does:
//   hyprctl clients -j
//   hyprctl dispatch movetoworkspacesilent N,address:A
//   hyprctl dispatch 'hl.dsp.window.move({ workspace = "N", follow = false, window = "address:A"
//   })'
// Settings (environment):
//   FAKE_HYPRCTL_STATE   the desktop file; unset means no compositor is running
//   FAKE_HYPRCTL_LOG     file that gets each invocation's arguments, one JSON array a line
//   FAKE_HYPRCTL_DOWN    set: act as a compositor that is not running
//   FAKE_HYPRCTL_CONFIG  "lua": 0.56 configured in Lua, refusing classic dispatches and
//                        answering "ok" for a window that is gone
//   FAKE_HYPRCTL_RELEASE "0.57": that release, which reads only Lua, writes the
//                        workspace object its way and answers "ok" for a window
//                        that is gone
//   FAKE_HYPRCTL_GONE    comma-separated addresses of windows closed since they were listed
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using ordered = nlohmann::ordered_json;

namespace {

const char* setting(const char* name) { return std::getenv(name); }

bool isSet(const char* name, const std::string& value) {
    const char* text = setting(name);
    return text != nullptr && text == value;
}

bool release057() { return isSet("FAKE_HYPRCTL_RELEASE", "0.57"); }

bool luaOnly() { return release057() || isSet("FAKE_HYPRCTL_CONFIG", "lua"); }

// A numbered workspace as the release writes it into a client.
ordered workspaceObject(const std::string& number) {
    if (release057()) {
        return {
            {"address", number}, {"id", std::stoul(number)}, {"type", "normal"}, {"name", number}};
    }
    return {{"id", std::stoi(number)}, {"name", number}};
}

void logInvocation(int argc, char** argv) {
    const char* path = setting("FAKE_HYPRCTL_LOG");
    if (path == nullptr) return;
    ordered args = ordered::array();
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    const std::string line = args.dump(-1, ' ', false, ordered::error_handler_t::replace) + "\n";
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line with O_APPEND keeps concurrent invocations' lines whole.
    if (write(fd, line.data(), line.size()) < 0) std::perror("hyprctl: log");
    close(fd);
}

// The compositor's layout: 4-space indent, arrays on one line, objects of the
// top-level array joined as "},{".
std::string pretty(const ordered& value, int indent) {
    const std::string pad(static_cast<size_t>(indent), ' ');
    if (value.is_object()) {
        std::string text = "{";
        const char* separator = "\n";
        for (const auto& [key, member] : value.items()) {
            text +=
                separator + pad + "    " + ordered(key).dump() + ": " + pretty(member, indent + 4);
            separator = ",\n";
        }
        return text + "\n" + pad + "}";
    }
    if (value.is_array()) {
        std::string text = "[";
        const char* separator = "";
        for (const ordered& item : value) {
            text += separator + (indent == 0 && item.is_object() ? pretty(item, 0) : item.dump());
            separator = indent == 0 ? "," : ", ";
        }
        return text + "]";
    }
    return value.dump();
}

// The desktop file, locked for the whole request so overlapping calls do not
// lose each other's moves.
// NOLINTNEXTLINE(bugprone-exception-escape): destroying a JSON value does not throw.
struct Desktop {
    int fd = -1;
    ordered clients;
    ~Desktop() {
        if (fd >= 0) close(fd);
    }
};

bool openDesktop(Desktop& desktop, int lock) {
    const char* path = setting("FAKE_HYPRCTL_STATE");
    if (path == nullptr) return false;
    desktop.fd = open(path, O_RDWR | O_CLOEXEC);
    if (desktop.fd < 0 || flock(desktop.fd, lock) != 0) return false;
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(desktop.fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    desktop.clients = ordered::parse(text);
    return true;
}

void saveDesktop(const Desktop& desktop) {
    const std::string text = pretty(desktop.clients, 0) + "\n";
    if (ftruncate(desktop.fd, 0) != 0 || pwrite(desktop.fd, text.data(), text.size(), 0) < 0) {
        std::perror("hyprctl: saving the desktop");
    }
}

int notRunning() {
    std::cout << "HYPRLAND_INSTANCE_SIGNATURE not set! (is hyprland running?)\n";
    return 1;
}

int listClients() {
    Desktop desktop;
    if (!openDesktop(desktop, LOCK_SH)) return notRunning();
    std::cout << pretty(desktop.clients, 0) << "\n";
    return 0;
}

// Moves the window and, like the compositor, the rest of its group with it.
bool closedSinceListed(const std::string& address) {
    const char* gone = setting("FAKE_HYPRCTL_GONE");
    if (gone == nullptr) return false;
    std::stringstream list(gone);
    for (std::string item; std::getline(list, item, ',');) {
        if (item == address) return true;
    }
    return false;
}

// Older releases say "Window not found" for a window that is not there; 0.56.2
// and 0.57 change nothing and still answer "ok".
std::string moveClient(const std::string& workspace, const std::string& address) {
    const char* const not_found = luaOnly() ? "ok" : "Window not found";
    if (closedSinceListed(address)) return not_found;
    Desktop desktop;
    if (!openDesktop(desktop, LOCK_EX)) return "HYPRLAND_INSTANCE_SIGNATURE not set!";
    ordered* window = nullptr;
    for (ordered& client : desktop.clients) {
        if (client.value("address", "") == address) window = &client;
    }
    if (window == nullptr) return not_found;
    std::vector<std::string> members = {address};
    if (window->contains("grouped") && !window->at("grouped").empty()) {
        members = window->at("grouped").get<std::vector<std::string>>();
    }
    for (ordered& client : desktop.clients) {
        for (const std::string& member : members) {
            if (client.value("address", "") == member) {
                client["workspace"] = workspaceObject(workspace);
            }
        }
    }
    saveDesktop(desktop);
    return "ok";
}

int reply(const std::string& text, int status) {
    std::cout << text << "\n";
    return status;
}

// Lua names a chunk of source by its first 45 bytes, then "...".
std::string chunkName(const std::string& source) {
    const size_t shown = 45;
    return "[string \"" + (source.size() < shown ? source : source.substr(0, shown) + "...") +
           "\"]";
}

// A Lua configuration runs a classic dispatch as hl.dispatch(...) source, which
// does not parse; 0.57 puts Lua's error code after "error:".
int refuseClassic(const std::string& target) {
    const std::string code = release057() ? " 3" : "";
    return reply("error:" + code + " " +
                     chunkName("return hl.dispatch(movetoworkspacesilent " + target + ")") +
                     ":1: ')' expected near '" + target.substr(0, target.find(',')) +
                     "'\n\n → Note: dispatch in lua is a shorthand for hl.dispatch(...), your "
                     "syntax might need to be updated.",
                 7);
}

int classicMove(const std::string& target) {
    if (luaOnly()) return refuseClassic(target);
    static const std::regex form(R"(([1-9][0-9]{0,8}),address:(.*))");
    std::smatch parts;
    if (!std::regex_match(target, parts, form)) return reply("Invalid workspace", 0);
    return reply(moveClient(parts[1], parts[2]), 0);
}

int luaDispatch(const std::string& source) {
    static const std::regex form(
        R"re(hl\.dsp\.window\.move\(\{ workspace = "([1-9][0-9]{0,8})", follow = false, )re"
        R"re(window = "address:(0x[0-9a-fA-F]+)" \}\))re");
    std::smatch parts;
    if (!luaOnly()) return reply("Invalid dispatcher", 0);
    if (!std::regex_match(source, parts, form)) {
        return reply("error: [string \"return " + source + "\"]: cannot run this dispatch", 7);
    }
    return reply(moveClient(parts[1], parts[2]), 0);
}

int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[1] == "movetoworkspacesilent") return classicMove(args[2]);
    if (args.size() == 2) return luaDispatch(args[1]);
    return reply("Invalid dispatcher", 0);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        logInvocation(argc, argv);
        if (setting("FAKE_HYPRCTL_DOWN") != nullptr || setting("FAKE_HYPRCTL_STATE") == nullptr) {
            return notRunning();
        }
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "clients" && args[1] == "-j") return listClients();
        if (!args.empty() && args[0] == "dispatch") return dispatch(args);
        return reply("unknown request", 0);
    } catch (const std::exception& error) {
        std::cerr << "hyprctl (stand-in): " << error.what() << "\n";
        return 2;
    }
}
