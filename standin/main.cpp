// A stand-in for Hyprland's hyprctl, for the tests and the demo. It keeps a
// desktop (the client list) in a JSON file and answers the requests the
// tools make, as the real program does:
//   hyprctl clients -j
//   hyprctl activeworkspace -j
//   hyprctl dispatch movetoworkspacesilent N,address:A
//   hyprctl dispatch 'hl.dsp.window.move({ workspace = "N", follow = false, window = "address:A"
//   })'
//   hyprctl dispatch focuswindow address:A
//   hyprctl dispatch 'hl.dsp.focus({ window = "address:A" })'
//   hyprctl notify ICON TIME_MS COLOR MESSAGE
// A focus puts the window first in the clients' "focusHistoryID" order. A move
// target is a workspace number or "name:NAME". A window's "fullscreen" (0
// none, 1 maximized, 2 fullscreen) covers its workspace; windows that arrive
// there take the state away as the real releases do (see coverArrivals).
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
//   FAKE_HYPRCTL_FAILING comma-separated addresses whose moves fail with an "error:" reply
//                        that has nothing to do with Lua
//   FAKE_HYPRCTL_SCREEN  the name of the workspace on the focused monitor (default "1"); a
//                        name that is not a number is a named workspace; empty: a release
//                        that does not know activeworkspace
// Misbehaviour, by the number of the invocation (1 for the first), counted in
// the log, so FAKE_HYPRCTL_LOG must be set:
//   FAKE_HYPRCTL_STALL   "N:MS": from invocation N on, the compositor is stopped for MS
//                        milliseconds. A request meanwhile waits, as hyprctl does, up to
//                        FAKE_HYPRCTL_TIMEOUT_MS (default 5000) and then says the compositor
//                        did not respond (exit 6); a classic move is still made, late, as
//                        0.56.2 did; a request the stall outlives by less is answered late
//   FAKE_HYPRCTL_HANG    "N:COUNT": invocations N to N+COUNT-1 never end, their output open
//   FAKE_HYPRCTL_LINGER  "N:COUNT": those answer, close their output, and never end
//                        (both note their process ids in the desktop file's name + ".hung")
//   FAKE_HYPRCTL_SIGNAL  "N:SIGNAL" or "N:SIGNAL:group": invocation N sends SIGNAL to the
//                        tool that ran it, or to the tool's whole process group
//   FAKE_HYPRCTL_REPLY_BYTES  N: every move is refused with "error: " and N bytes of "x"
//   FAKE_HYPRCTL_SLOW_MS  N: every dispatch is answered, as a busy compositor does, after N
//                        milliseconds, however long hyprctl's own limit
//   FAKE_HYPRCTL_DIE     "N:SIGNAL": invocation N is killed by SIGNAL before it answers, as
//                        by the system for want of memory
//   FAKE_HYPRCTL_PAUSE_TOOL  "N:MS": invocation N stops the tool that ran it (SIGSTOP) and
//                        has it continued MS milliseconds later, then answers at once
//   FAKE_HYPRCTL_NO_SLOTS N: invocation N, as it answers, leaves the tool that ran it no
//                        process slot (its RLIMIT_NPROC set to 0), for good
//   FAKE_HYPRCTL_SIGNALS a file that gets, for each invocation, the signals it started
//                        with blocked and ignored (its SigBlk and SigIgn lines)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using ordered = nlohmann::ordered_json;

namespace {

const char* environment(const char* name) { return std::getenv(name); }

bool isSet(const char* name, const std::string& value) {
    const char* text = environment(name);
    return text != nullptr && text == value;
}

bool release057() { return isSet("FAKE_HYPRCTL_RELEASE", "0.57"); }

bool luaOnly() { return release057() || isSet("FAKE_HYPRCTL_CONFIG", "lua"); }

bool isNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// A workspace as the release writes it: 0.57 gives a named one no id, older
// releases a negative one.
ordered workspaceObject(const std::string& name) {
    if (release057()) {
        ordered workspace = {{"address", name}};
        if (isNumber(name)) workspace["id"] = std::stoul(name);
        workspace["type"] = "normal";
        workspace["name"] = name;
        return workspace;
    }
    return {{"id", isNumber(name) ? std::stoi(name) : -1337}, {"name", name}};
}

void logInvocation(int argc, char** argv) {
    const char* path = environment("FAKE_HYPRCTL_LOG");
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

int reply(const std::string& text, int status) {
    std::cout << text << "\n";
    return status;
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

// Lua names a chunk of source by its first 45 bytes, then "...".
std::string chunkName(const std::string& source) {
    const size_t shown = 45;
    return "[string \"" + (source.size() < shown ? source : source.substr(0, shown) + "...") +
           "\"]";
}

int replyToMove(const std::string& workspace, const std::string& address) {
    if (const char* const bytes = environment("FAKE_HYPRCTL_REPLY_BYTES")) {
        // Block by block, so that a flood costs the stand-in no memory.
        std::cout << "error: ";
        const std::string block(65536, 'x');
        for (unsigned long left = std::strtoul(bytes, nullptr, 10); left > 0 && std::cout;) {
            const unsigned long part = std::min<unsigned long>(left, block.size());
            std::cout.write(block.data(), static_cast<std::streamsize>(part));
            left -= part;
        }
        return reply("", 7);
    }
    if (named("FAKE_HYPRCTL_FAILING", address))
        return reply("error: the window could not be moved", 7);
    return reply(moveClient(workspace, address), 0);
}

// What Lua reads first in a classic dispatch's argument: a number, or a name.
std::string firstToken(const std::string& text) {
    const char* const part =
        std::isdigit(static_cast<unsigned char>(text[0])) != 0
            ? "0123456789"
            : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    return text.substr(0, text.find_first_not_of(part));
}

// A Lua configuration runs a classic dispatch as hl.dispatch(...) source, which
// does not parse; 0.57 puts Lua's error code after "error:".
int refuseClassic(const std::string& dispatcher, const std::string& target) {
    const std::string code = release057() ? " 3" : "";
    return reply("error:" + code + " " +
                     chunkName("return hl.dispatch(" + dispatcher + " " + target + ")") +
                     ":1: ')' expected near '" + firstToken(target) +
                     "'\n\n → Note: dispatch in lua is a shorthand for hl.dispatch(...), your "
                     "syntax might need to be updated.",
                 7);
}

int classicMove(const std::string& target) {
    if (luaOnly()) return refuseClassic("movetoworkspacesilent", target);
    static const std::regex form(R"(([1-9][0-9]{0,8}|name:[-\w]+),address:([\s\S]*))");
    std::smatch parts;
    if (!std::regex_match(target, parts, form)) return reply("Invalid workspace", 0);
    return replyToMove(parts[1], parts[2]);
}

int classicFocus(const std::string& target) {
    if (luaOnly()) return refuseClassic("focuswindow", target);
    const std::string prefix = "address:";
    if (target.compare(0, prefix.size(), prefix) != 0) return reply("Invalid window", 0);
    return reply(focusClient(target.substr(prefix.size())), 0);
}

int luaDispatch(const std::string& source) {
    static const std::regex move(
        R"re(hl\.dsp\.window\.move\(\{ workspace = "([1-9][0-9]{0,8}|name:[-\w]+)", follow = false, )re"
        R"re(window = "address:(0x[0-9a-fA-F]+)" \}\))re");
    static const std::regex focus(
        R"re(hl\.dsp\.focus\(\{ window = "address:(0x[0-9a-fA-F]+)" \}\))re");
    std::smatch parts;
    if (!luaOnly()) return reply("Invalid dispatcher", 0);
    if (std::regex_match(source, parts, move)) return replyToMove(parts[1], parts[2]);
    if (std::regex_match(source, parts, focus)) return reply(focusClient(parts[1]), 0);
    return reply("error: [string \"return " + source + "\"]: cannot run this dispatch", 7);
}

int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[1] == "movetoworkspacesilent") return classicMove(args[2]);
    if (args.size() == 3 && args[1] == "focuswindow") return classicFocus(args[2]);
    if (args.size() == 2) return luaDispatch(args[1]);
    return reply("Invalid dispatcher", 0);
}

// This invocation's number: the lines of the log, which has its own by now.
long invocationNumber() {
    std::ifstream log(environment("FAKE_HYPRCTL_LOG") ? environment("FAKE_HYPRCTL_LOG") : "");
    long lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
}

// The numbers of a "N:COUNT" setting, or {0, 0}.
std::pair<long, long> range(const char* name) {
    const char* const text = environment(name);
    if (text == nullptr) return {0, 0};
    char* rest = nullptr;
    const long first = std::strtol(text, &rest, 10);
    const long count = *rest == ':' ? std::strtol(rest + 1, nullptr, 10) : 0;
    return {first, count};
}

bool inRange(const char* name, long number) {
    const auto [first, count] = range(name);
    return first > 0 && number >= first && number < first + count;
}

std::string sideFile(const char* suffix) {
    return std::string(environment("FAKE_HYPRCTL_STATE")) + suffix;
}

[[noreturn]] void neverEnd() {
    std::ofstream(sideFile(".hung"), std::ios::app) << getpid() << "\n";
    for (;;) pause();
}

using Clock = std::chrono::system_clock;

// How long this request waits for a stopped compositor: nothing, the rest of
// the stall, or hyprctl's own limit (then true: it gives up).
bool waitForStall(long number) {
    const auto [first, stopped_ms] = range("FAKE_HYPRCTL_STALL");
    if (first <= 0 || number < first) return false;
    const std::string start_file = sideFile(".stall");
    if (number == first) {
        std::ofstream(start_file) << Clock::now().time_since_epoch().count();
    }
    long long start = 0;
    std::ifstream(start_file) >> start;
    const auto ends =
        Clock::time_point(Clock::duration(start)) + std::chrono::milliseconds(stopped_ms);
    const char* const timeout_text = environment("FAKE_HYPRCTL_TIMEOUT_MS");
    const auto timeout = std::chrono::milliseconds(timeout_text ? std::atol(timeout_text) : 5000);
    const auto now = Clock::now();
    if (ends <= now) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(ends - now, timeout));
    return ends - now > timeout;
}

// The tool that ran this invocation: the parent, or the parent's parent
// when the shell of the list pipeline is in between.
pid_t toolProcess() {
    const pid_t parent = getppid();
    std::ifstream comm("/proc/" + std::to_string(parent) + "/comm");
    std::string name;
    comm >> name;
    if (name != "sh") return parent;
    std::ifstream stat("/proc/" + std::to_string(parent) + "/stat");
    std::string field;
    for (int i = 0; i < 4; ++i) stat >> field;
    return static_cast<pid_t>(std::stol(field));
}

void sendSignal(long number) {
    const char* const text = environment("FAKE_HYPRCTL_SIGNAL");
    if (text == nullptr || std::atol(text) != number) return;
    const std::string setting = text;
    const size_t colon = setting.find(':');
    const int signal = std::atoi(setting.c_str() + colon + 1);
    const pid_t tool = toolProcess();
    kill(setting.find(":group") != std::string::npos ? -getpgid(tool) : tool, signal);
}

void noteSignalState() {
    const char* const path = environment("FAKE_HYPRCTL_SIGNALS");
    if (path == nullptr) return;
    std::ifstream status("/proc/self/status");
    std::ofstream notes(path, std::ios::app);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) notes << line << "\n";
    }
}

// A busy compositor: slow, but it answers.
void answerSlowly(const std::vector<std::string>& args) {
    const char* const slow = environment("FAKE_HYPRCTL_SLOW_MS");
    if (slow == nullptr || args.empty() || args[0] != "dispatch") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(slow)));
}

void die(long number) {
    const auto [first, signal] = range("FAKE_HYPRCTL_DIE");
    if (first > 0 && number == first) raise(static_cast<int>(signal));
}

// Stops the tool and has a child of its own continue it later, while this
// invocation answers at once: the answer waits in the pipe.
void pauseTool(long number) {
    const auto [first, milliseconds] = range("FAKE_HYPRCTL_PAUSE_TOOL");
    if (first <= 0 || number != first) return;
    const pid_t tool = toolProcess();
    kill(tool, SIGSTOP);
    if (fork() == 0) {
        close(STDOUT_FILENO);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        kill(tool, SIGCONT);
        _exit(0);
    }
}

// The user's process limit, for the tool alone: its next start fails (EAGAIN).
void takeProcessSlots(long number) {
    const char* const text = environment("FAKE_HYPRCTL_NO_SLOTS");
    if (text == nullptr || std::atol(text) != number) return;
    rlimit slots{};
    getrlimit(RLIMIT_NPROC, &slots);
    slots.rlim_cur = 0;
    if (prlimit(toolProcess(), RLIMIT_NPROC, &slots, nullptr) != 0) std::perror("hyprctl: prlimit");
}

int answer(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "clients" && args[1] == "-j") return listClients();
    if (args.size() == 2 && args[0] == "activeworkspace" && args[1] == "-j") {
        return activeWorkspace();
    }
    if (!args.empty() && args[0] == "dispatch") return dispatch(args);
    // ICON TIME_MS COLOR MESSAGE...: a banner on the focused monitor.
    if (args.size() >= 5 && args[0] == "notify") return reply("ok", 0);
    return reply("unknown request", 0);
}

// A stopped compositor: hyprctl gives up; a classic move is made all the same.
int noAnswer(const std::vector<std::string>& args) {
    if (!luaOnly() && !args.empty() && args[0] == "dispatch") {
        std::stringstream unread;
        std::streambuf* const shown = std::cout.rdbuf(unread.rdbuf());
        answer(args);
        std::cout.rdbuf(shown);
    }
    return reply("Hyprland IPC didn't respond in time\n\nCouldn't read (6)", 6);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        logInvocation(argc, argv);
        noteSignalState();
        if (environment("FAKE_HYPRCTL_DOWN") != nullptr ||
            environment("FAKE_HYPRCTL_STATE") == nullptr) {
            return notRunning();
        }
        const std::vector<std::string> args(argv + 1, argv + argc);
        const long number = invocationNumber();
        sendSignal(number);
        die(number);
        pauseTool(number);
        takeProcessSlots(number);
        if (inRange("FAKE_HYPRCTL_HANG", number)) neverEnd();
        if (waitForStall(number)) return noAnswer(args);
        if (inRange("FAKE_HYPRCTL_LINGER", number)) {
            answer(args);
            std::cout.flush();
            close(STDOUT_FILENO);
            neverEnd();
        }
        answerSlowly(args);
        return answer(args);
    } catch (const std::exception& error) {
        std::cerr << "hyprctl (stand-in): " << error.what() << "\n";
        return 2;
    }
}
