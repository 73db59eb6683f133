// The stand-in hyprctl's parts: its settings, the desktop it keeps, the
// replies of each release, and the faults it can play.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using ordered = nlohmann::ordered_json;

// Settings (the environment).
const char* environment(const char* name);
bool isSet(const char* name, const std::string& value);
/// FAKE_HYPRCTL_RELEASE=0.57: that release, which reads only Lua.
bool release057();
/// A compositor that reads only Lua: 0.57, or FAKE_HYPRCTL_CONFIG=lua.
bool luaOnly();
/// Whether the comma-separated list in the setting `name` holds `address`.
bool named(const char* name, const std::string& address);
/// The whole number `text` of the setting `name`, or with `signal` a signal's
/// number or name ("15", "TERM", "SIGTERM"); anything else throws
/// std::runtime_error naming the setting, which stops the stand-in.
long settingNumber(const char* name, const std::string& text, bool signal = false);
/// The two numbers of the setting `name`, "N:VALUE" (VALUE a signal with
/// `signal`), or {0, 0} when it is not set.
std::pair<long, long> settingPair(const char* name, bool signal = false);
/// The number of the setting `name`, or `fallback` when it is not set.
long settingValue(const char* name, long fallback);
/// Prints `text` and a line end, and returns `status`.
int reply(const std::string& text, int status);
/// What hyprctl says when no compositor is running.
int notRunning();

// The desktop.
int listClients();
int activeWorkspace();
/// Moves the window to `workspace` ("5" or "name:web"); returns the reply.
std::string moveClient(const std::string& workspace, const std::string& address);
/// Focuses the window; returns the reply.
std::string focusClient(const std::string& address);

// The replies.
/// The reply to `args`, the arguments of hyprctl.
int answer(const std::vector<std::string>& args);
/// A stopped compositor's: hyprctl gives up.
int noAnswer(const std::vector<std::string>& args);

// The faults, by the number of the invocation (1 for the first), counted in
// the log.
void logInvocation(int argc, char** argv);
long invocationNumber();
bool inRange(const char* name, long number);
[[noreturn]] void neverEnd();
bool waitForStall(long number);
void sendSignal(long number);
void noteSignalState();
void answerSlowly(const std::vector<std::string>& args, long number);
void die(long number);
void pauseTool(long number);
void takeProcessSlots(long number);
