// What every part of the stand-in shares: its settings, read from the
// environment (the table of them is in docs/development.md), and the way it
// replies.
#include "standin.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

// Turns environment variables into flags, numbers and pairs, looked up afresh on each call, so
// nothing is cached between requests. An unset variable is a null pointer and takes the default,
// while one set to an empty text still counts as set. Text that does not parse as a number throws,
// and main turns that into exit status 2.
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
        // The match is exact, blanks included: in "0x1, 0x2" the second item is " 0x2".
        if (item == address) return true;
    }
    return false;
}

namespace {

[[noreturn]] void unreadable(const char* name, const std::string& text, const char* wanted) {
    throw std::runtime_error(std::string(name) + ": cannot read \"" + text + "\": " + wanted);
}

// A signal by its number or its name, with or without "SIG"; 0 for none.
int signalNamed(const std::string& text) {
    const std::string name = text.rfind("SIG", 0) == 0 ? text.substr(3) : text;
    for (int signal = 1; signal < NSIG; ++signal) {
        const char* const abbreviation = sigabbrev_np(signal);
        if (abbreviation != nullptr && name == abbreviation) return signal;
    }
    return 0;
}

}  // namespace

long settingNumber(const char* name, const std::string& text, bool signal) {
    if (signal) {
        // 0 means no name matched, so "15" goes on to be read as a number.
        if (const int named = signalNamed(text)) return named;
    }
    char* rest = nullptr;
    // strtol reports overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    const long number = std::strtol(text.c_str(), &rest, 10);
    // An empty text needs its own test: strtol stops at its end at once and would pass it as 0.
    if (text.empty() || *rest != '\0' || errno != 0 || number < 0) {
        unreadable(name, text, signal ? "not a signal's number or name" : "not a whole number");
    }
    return number;
}

std::pair<long, long> settingPair(const char* name, bool signal) {
    const char* const text = environment(name);
    if (text == nullptr) return {0, 0};
    const std::string setting = text;
    const size_t colon = setting.find(':');
    if (colon == std::string::npos) unreadable(name, setting, "not N:VALUE");
    // Split at the first colon: "3:250" gives {3, 250}, and "3:TERM" with `signal` gives {3, 15}.
    return {settingNumber(name, setting.substr(0, colon)),
            settingNumber(name, setting.substr(colon + 1), signal)};
}

long settingValue(const char* name, long fallback) {
    const char* const text = environment(name);
    return text == nullptr ? fallback : settingNumber(name, text);
}
