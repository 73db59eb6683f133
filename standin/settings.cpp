// What every part of the stand-in shares: its settings, read from the
// environment (the table of them is in docs/development.md), and the way it
// replies.
#include "standin.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

const char* environment(const char* name) { return std::getenv(name); }

bool isSet(const char* name, const std::string& value) {
    const char* text = environment(name);
    return text != nullptr && text == value;
}

bool release057() { return isSet("FAKE_HYPRCTL_RELEASE", "0.57"); }

bool luaOnly() { return release057() || isSet("FAKE_HYPRCTL_CONFIG", "lua"); }

int reply(const std::string& text, int status) {
    std::cout << text << "\n";
    return status;
}

int notRunning() {
    std::cout << "HYPRLAND_INSTANCE_SIGNATURE not set! (is hyprland running?)\n";
    return 1;
}

// Whether the comma-separated list in the setting `name` holds `address`.
bool named(const char* name, const std::string& address) {
    const char* const addresses = environment(name);
    if (addresses == nullptr) return false;
    std::stringstream list(addresses);
    for (std::string item; std::getline(list, item, ',');) {
        if (item == address) return true;
    }
    return false;
}
