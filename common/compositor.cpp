// Requests to the compositor and what the run does when it does not answer.
// hyprctl itself gives up after 5 s with "Hyprland IPC didn't respond in
// time"; a request that timed out may still be carried out late, or never.
// Every request of the tools is idempotent, so asking again is safe.
#include "compositor.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "exec.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Well above hyprctl's own 5 s, so that its answer always comes first.
const milliseconds child_deadline{12000};
// The banner never holds a failed run long.
const milliseconds banner_deadline{3000};
// Between two attempts, so that a hyprctl that gives up at once is not
// started hundreds of times.
const milliseconds pause_between_attempts{250};
// A list that comes back blank only after this long is hyprctl's 5 s wait,
// its words refused by gojq; a missing program makes it blank at once.
const milliseconds slow_blank_list{4000};
// A reply is "ok" or a line of error; a hostile or broken one is cut here.
const size_t reply_limit = 4096;

// The time the run has spent on requests that got no answer.
Clock::duration unanswered{};

bool patienceSpent() { return unanswered >= std::chrono::seconds(patience_seconds); }

// Counts an attempt that got no answer; false once the run's patience is spent.
bool sitOut(Clock::time_point attempt_start) {
    unanswered += Clock::now() - attempt_start;
    if (patienceSpent()) return false;
    std::this_thread::sleep_for(pause_between_attempts);
    unanswered += pause_between_attempts;
    return true;
}

bool saysNoAnswer(const std::string& reply) {
    return reply.find("IPC didn't respond in time") != std::string::npos;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::optional<std::string> listClients(const char* query) {
    while (!patienceSpent()) {
        const Clock::time_point start = Clock::now();
        ChildOutput list = runShell(query, ChildLimits{child_deadline});
        const bool answered = !list.ended_by_deadline &&
                              !(isBlank(list.text) && Clock::now() - start >= slow_blank_list);
        if (answered) return std::move(list.text);
        if (!sitOut(start)) break;
    }
    return std::nullopt;
}

std::optional<std::string> askHyprctl(const std::vector<std::string>& args) {
    while (!patienceSpent()) {
        const Clock::time_point start = Clock::now();
        ChildOutput reply = runProgram(args, ChildLimits{child_deadline, reply_limit});
        if (!reply.ended_by_deadline && !saysNoAnswer(reply.text)) return std::move(reply.text);
        if (!sitOut(start)) break;
    }
    return std::nullopt;
}

bool compositorGone() { return patienceSpent(); }

void showErrorBanner(const std::string& line) {
    try {
        runProgram({"hyprctl", "notify", "3", "10000", "0", line},
                   ChildLimits{banner_deadline, reply_limit});
    } catch (const std::runtime_error&) {
    }
}
