// The desktop the stand-in keeps: the client list in a JSON file, locked for
// each request, printed as the compositor prints it, and what a move or a
// focus does to it.
#include "standin.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool isNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// A workspace as the release writes it: 0.57 gives a named one no id, older
// releases a negative one.
ordered workspaceObject(const std::string& name) {
    if (release057()) {
        ordered workspace = {{"address", name}};
        if (isNumber(name)) workspace["id"] = std::stoul(name);
        workspace["type"] = name.rfind("special:", 0) == 0 ? "special" : "normal";
        workspace["name"] = name;
        return workspace;
    }
    return {{"id", isNumber(name) ? std::stoi(name) : -1337}, {"name", name}};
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
    const char* path = environment("FAKE_HYPRCTL_STATE");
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

ordered* findClient(Desktop& desktop, const std::string& address) {
    ordered* window = nullptr;
    for (ordered& client : desktop.clients) {
        if (client.value("address", "") == address) window = &client;
    }
    return window;
}

// The workspace a move names: "name:web" is the named workspace "web".
std::string workspaceName(const std::string& target) {
    const std::string prefix = "name:";
    return target.compare(0, prefix.size(), prefix) == 0 ? target.substr(prefix.size()) : target;
}

int coverState(const ordered& client) {
    const ordered& state = client.contains("fullscreen") ? client.at("fullscreen") : ordered(0);
    return state.is_number_integer() ? state.get<int>() : 0;
}

// What a window arriving on `name` does to the window that covers it there,
// as seen on the real compositor: a covering one takes the state away on every
// release; any other takes a fullscreen one's on 0.57 and a maximized one's on
// 0.56 configured in Lua; classic configurations keep it.
void coverArrivals(ordered& clients, const std::string& name, const std::string& address,
                   int arriving) {
    for (ordered& client : clients) {
        const int state = coverState(client);
        if (state == 0 || client.value("address", "") == address ||
            client["workspace"].value("name", "") != name) {
            continue;
        }
        const bool taken = arriving != 0 || (release057() && state == 2) ||
                           (!release057() && luaOnly() && state == 1);
        if (taken) client["fullscreen"] = 0;
    }
}

}  // namespace

// 0.57 writes every workspace object its own way: one of a desktop file
// written for an older release (no "type") lists as 0.57's.
int listClients() {
    Desktop desktop;
    if (!openDesktop(desktop, LOCK_SH)) return notRunning();
    if (release057()) {
        for (ordered& client : desktop.clients) {
            ordered& workspace = client["workspace"];
            if (!workspace.is_object() || workspace.contains("type")) continue;
            const auto name = workspace.find("name");
            const auto id = workspace.find("id");
            if (name != workspace.end() && name->is_string()) {
                workspace = workspaceObject(name->get<std::string>());
            } else if (id != workspace.end() && id->is_number_integer()) {
                workspace = workspaceObject(id->dump());
            }
        }
    }
    std::cout << pretty(desktop.clients, 0) << "\n";
    return 0;
}

// Moves the window and, like the compositor, the rest of its group with it.
// Older releases say "Window not found" for a window that is not there; 0.56.2
// and 0.57 change nothing and still answer "ok".
std::string moveClient(const std::string& workspace, const std::string& address) {
    const char* const not_found = luaOnly() ? "ok" : "Window not found";
    if (named("FAKE_HYPRCTL_GONE", address)) return not_found;
    Desktop desktop;
    if (!openDesktop(desktop, LOCK_EX)) return "HYPRLAND_INSTANCE_SIGNATURE not set!";
    ordered* const window = findClient(desktop, address);
    if (window == nullptr) return not_found;
    std::vector<std::string> members = {address};
    if (window->contains("grouped") && !window->at("grouped").empty()) {
        members = window->at("grouped").get<std::vector<std::string>>();
    }
    const std::string name = workspaceName(workspace);
    const bool arrives = window->at("workspace").value("name", "") != name;
    if (arrives) coverArrivals(desktop.clients, name, address, coverState(*window));
    for (ordered& client : desktop.clients) {
        for (const std::string& member : members) {
            if (client.value("address", "") == member) {
                client["workspace"] = workspaceObject(name);
            }
        }
    }
    saveDesktop(desktop);
    return "ok";
}

int activeWorkspace() {
    const char* const screen = environment("FAKE_HYPRCTL_SCREEN");
    const std::string name = screen == nullptr ? "1" : screen;
    if (name.empty()) return reply("unknown request", 0);
    ordered workspace = workspaceObject(name);
    workspace["monitor"] = "Virtual-1";
    workspace["monitorID"] = 0;
    // The focused window's title, as long as its application makes it.
    const char* const title = environment("FAKE_HYPRCTL_TITLE");
    workspace["lastwindowtitle"] = title == nullptr ? "foot" : title;
    std::cout << pretty(workspace, 0) << "\n";
    return 0;
}

// Focuses the window: it becomes 0 in the focus history, and the windows
// focused after it until now move one place down.
std::string focusClient(const std::string& address) {
    Desktop desktop;
    if (!openDesktop(desktop, LOCK_EX)) return "HYPRLAND_INSTANCE_SIGNATURE not set!";
    ordered* const window = findClient(desktop, address);
    if (window == nullptr) return "ok";
    const int was = window->value("focusHistoryID", static_cast<int>(desktop.clients.size()));
    for (ordered& client : desktop.clients) {
        const int rank = client.value("focusHistoryID", -1);
        if (rank >= 0 && rank < was) client["focusHistoryID"] = rank + 1;
    }
    (*window)["focusHistoryID"] = 0;
    saveDesktop(desktop);
    return "ok";
}
