// The faults the stand-in can play, by the number of the invocation: stalls,
// hangs, signals to the tool, a stopped tool, no process slot, a slow or a
// killed hyprctl; and the log they are counted in.
#include "standin.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string sideFile(const char* suffix) {
    return std::string(environment("FAKE_HYPRCTL_STATE")) + suffix;
}

// Wall-clock time: the start of a stall is shared, through a file, by
// the separate invocations it holds up.
using WallClock = std::chrono::system_clock;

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

}  // namespace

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

// This invocation's number: the lines of the log, which has its own by now.
long invocationNumber() {
    std::ifstream log(environment("FAKE_HYPRCTL_LOG") ? environment("FAKE_HYPRCTL_LOG") : "");
    long lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
}

bool inRange(const char* name, long number) {
    const auto [first, count] = settingPair(name);
    return first > 0 && number >= first && number < first + count;
}

[[noreturn]] void neverEnd() {
    std::ofstream(sideFile(".hung"), std::ios::app) << getpid() << "\n";
    for (;;) pause();
}

// How long this request waits for a stopped compositor: nothing, the rest of
// the stall, or hyprctl's own limit (then true: it gives up).
bool waitForStall(long number) {
    const auto [first, stopped_ms] = settingPair("FAKE_HYPRCTL_STALL");
    if (first <= 0 || number < first) return false;
    const std::string start_file = sideFile(".stall");
    if (number == first) {
        std::ofstream(start_file) << WallClock::now().time_since_epoch().count();
    }
    long long start = 0;
    std::ifstream(start_file) >> start;
    const auto ends =
        WallClock::time_point(WallClock::duration(start)) + std::chrono::milliseconds(stopped_ms);
    const auto timeout = std::chrono::milliseconds(settingValue("FAKE_HYPRCTL_TIMEOUT_MS", 5000));
    const auto now = WallClock::now();
    if (ends <= now) return false;
    std::this_thread::sleep_for(std::min<WallClock::duration>(ends - now, timeout));
    return ends - now > timeout;
}

// "N:SIGNAL", or "N:SIGNAL:group" for the tool's whole process group.
void sendSignal(long number) {
    const char* const text = environment("FAKE_HYPRCTL_SIGNAL");
    if (text == nullptr) return;
    std::string setting = text;
    const std::string group = ":group";
    const bool to_group = setting.size() > group.size() &&
                          setting.compare(setting.size() - group.size(), group.size(), group) == 0;
    if (to_group) setting.erase(setting.size() - group.size());
    const size_t colon = setting.find(':');
    if (colon == std::string::npos) {
        throw std::runtime_error(std::string("FAKE_HYPRCTL_SIGNAL: cannot read \"") + text +
                                 "\": not N:SIGNAL or N:SIGNAL:group");
    }
    const long when = settingNumber("FAKE_HYPRCTL_SIGNAL", setting.substr(0, colon));
    const auto signal =
        static_cast<int>(settingNumber("FAKE_HYPRCTL_SIGNAL", setting.substr(colon + 1), true));
    if (when != number) return;
    const pid_t tool = toolProcess();
    kill(to_group ? -getpgid(tool) : tool, signal);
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

// A busy compositor: slow, but it answers; every dispatch, or one request.
void answerSlowly(const std::vector<std::string>& args, long number) {
    const auto [late, late_ms] = settingPair("FAKE_HYPRCTL_LATE");
    if (late > 0 && number == late) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    const long slow = settingValue("FAKE_HYPRCTL_SLOW_MS", 0);
    if (slow == 0 || args.empty() || args[0] != "dispatch") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(slow));
}

void die(long number) {
    const auto [first, signal] = settingPair("FAKE_HYPRCTL_DIE", true);
    if (first > 0 && number == first) raise(static_cast<int>(signal));
}

// Stops the tool and has a child of its own continue it later, while this
// invocation answers at once: the answer waits in the pipe.
void pauseTool(long number) {
    const auto [first, milliseconds] = settingPair("FAKE_HYPRCTL_PAUSE_TOOL");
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
    if (settingValue("FAKE_HYPRCTL_NO_SLOTS", -1) != number) return;
    rlimit slots{};
    getrlimit(RLIMIT_NPROC, &slots);
    slots.rlim_cur = 0;
    if (prlimit(toolProcess(), RLIMIT_NPROC, &slots, nullptr) != 0) std::perror("hyprctl: prlimit");
}
