// The signals that tell a run to stop: held from the first move on, each
// that would end the process, so that the run makes every move first and then
// ends by it; one that comes before ends the run at once. And the signals the
// children start with.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support.h"

namespace {

const Places before = interruptedBefore();
const Places exchanged = interruptedExchanged();

// The desktop of the runs that something interrupts; SIGQUIT and others dump
// core: not into the scratch folder.
class Signals : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        desktop(interruptedDesktop(false));
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
};

// A termination signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT, ...) during the second move, to the tool
// or to its whole process group (as a terminal's Ctrl-C, or a session that ends): the run still
// makes every move, echoes it, and then ends by that signal.
struct Stop {
    int signal;
    const char* to;  // "tool" or "group"
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << strsignal(stop.signal) << stop.to; }

class StopSignal : public Signals, public ::testing::WithParamInterface<Stop> {
  protected:
    std::string setting(int request) const {
        const std::string group = std::string(GetParam().to) == "group" ? ":group" : "";
        return "FAKE_HYPRCTL_SIGNAL=" + std::to_string(request) + ":" +
               std::to_string(GetParam().signal) + group;
    }
};

TEST_P(StopSignal, DuringTheMovesWaitsForEveryMove) {
    extra_env = {setting(3)};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 128 + GetParam().signal);
    EXPECT_EQ(result.out, echoOf({move("0xa1", 5), move("0xa2", 5), move("0xb1", 2)}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(places(), exchanged);
}

// Held till the run has said everything: the focus after the moves (0xa2,
// refused, stays on 2, on screen), and the line of a run that failed.
TEST_P(StopSignal, DuringAFailingRunWaitsForTheFocusAndTheLine) {
    desktop(interruptedDesktop(true));
    extra_env = {setting(3), "FAKE_HYPRCTL_SCREEN=2", "FAKE_HYPRCTL_FAILING=0xa2"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 128 + GetParam().signal);
    EXPECT_EQ(received().back(), (Args{"dispatch", "focuswindow", "address:0xa2"}));
    EXPECT_EQ(result.err,
              "trelka: 1 of 3 moves were refused; the first reply was \"error: the window could "
              "not be moved\"; not moved: \"0xa2\"\n");
}

TEST_P(StopSignal, BeforeTheFirstMoveEndsTheRunWithNothingMoved) {
    extra_env = {setting(1)};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 128 + GetParam().signal);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(received(), std::vector<Args>{query()});
    EXPECT_EQ(places(), before);
}

// The question which workspace is on screen comes before the first move: a
// signal then still ends the run at once.
TEST_P(StopSignal, DuringTheQueryForTheScreenEndsTheRunWithNothingMoved) {
    desktop(interruptedDesktop(true));
    extra_env = {setting(2), "FAKE_HYPRCTL_SCREEN=2"};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 128 + GetParam().signal);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(received(), (std::vector<Args>{query(), {"activeworkspace", "-j"}}));
    EXPECT_EQ(places(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    ::testing::Values(Stop{SIGTERM, "tool"}, Stop{SIGINT, "tool"}, Stop{SIGHUP, "tool"},
                      Stop{SIGTERM, "group"}, Stop{SIGINT, "group"}, Stop{SIGHUP, "group"},
                      // Ctrl-\ reaches the tool alone: its
                      // children are in groups of their own.
                      Stop{SIGQUIT, "group"}, Stop{SIGUSR1, "tool"}, Stop{SIGUSR2, "tool"},
                      Stop{SIGIO, "tool"}, Stop{SIGALRM, "tool"}),
    [](const auto& param_info) {
        return std::string(sigabbrev_np(param_info.param.signal)) + "_" + param_info.param.to;
    });

// Every signal whose default action ends the process, but SIGKILL and the
// tool's own faults, as this test knows them, not as the tool does. The C
// library keeps the signals between 31 and SIGRTMIN for itself.
std::vector<int> signalsThatEndAProcess() {
    const std::set<int> others = {SIGKILL, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGABRT,
                                  SIGTRAP, SIGSYS,  SIGCHLD, SIGURG, SIGWINCH, SIGCONT,
                                  SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};
    std::vector<int> signals;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if ((signal < 32 || signal >= SIGRTMIN) && others.count(signal) == 0) {
            signals.push_back(signal);
        }
    }
    return signals;
}

class HeldSignal : public Signals, public ::testing::WithParamInterface<int> {};

// Sent during the second move, each waits for every move. SIGPIPE and
// SIGXFSZ, which the tool turns into a failed write, then end nothing.
TEST_P(HeldSignal, WaitsForEveryMove) {
    const int signal = GetParam();
    extra_env = {"FAKE_HYPRCTL_SIGNAL=3:" + std::to_string(signal)};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(places(), exchanged);
    EXPECT_EQ(received().size(), 4U);
    EXPECT_EQ(result.status, signal == SIGPIPE || signal == SIGXFSZ ? 0 : 128 + signal);
}

INSTANTIATE_TEST_SUITE_P(Every, HeldSignal, ::testing::ValuesIn(signalsThatEndAProcess()),
                         [](const auto& param_info) {
                             const char* const name = sigabbrev_np(param_info.param);
                             return name != nullptr ? std::string(name)
                                                    : "RT" + std::to_string(param_info.param);
                         });

// A signal the run was started with ignored stays ignored: the run is not
// told to stop, and ends as usual.
TEST_F(Signals, IgnoredSignalStaysIgnored) {
    extra_env = {"FAKE_HYPRCTL_SIGNAL=3:" + std::to_string(SIGTERM)};
    const Result result = runShell("trelka", R"(trap '' TERM; exec "$0" 2 5)");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(places(), exchanged);
}

// The SigIgn line of /proc/PID/status with SIGTTOU added: children write to
// the tool's terminal from their own process group without being stopped.
std::string withTerminalOutputIgnored(const std::string& status) {
    std::stringstream lines(status);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigIgn:\t", 0) == 0) {
            const unsigned long long ignored =
                std::stoull(line.substr(8), nullptr, 16) | (1ULL << (SIGTTOU - 1));
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", ignored);
            line = std::string("SigIgn:\t") + hex;
        }
        result += line + "\n";
    }
    return result;
}

// Each child reads, itself, the signals it started with blocked and ignored:
// exactly those the tool started with, whatever the tool does with its own,
// and SIGTTOU ignored.
TEST_F(Signals, ChildrenStartWithTheSignalStateTheToolStartedWith) {
    extra_env = {"FAKE_HYPRCTL_SIGNALS=" + (dir / "signals").string(), "FAKE_HYPRCTL_SCREEN=2",
                 "SHELL=/bin/sh"};
    struct Start {
        const char* name;
        std::vector<int> blocked;
        const char* ignored;  // for the shell's trap
        bool terminal;        // standard error on a terminal
    };
    const Start starts[] = {
        {"as usual", {}, "", false},
        {"with signals blocked and ignored", {SIGUSR1, SIGTERM}, "PIPE USR2 INT", false},
        {"on a terminal", {}, "", true},
    };
    for (const Start& start : starts) {
        // The focus step, too: the focused window is on one of the two workspaces.
        desktop(interruptedDesktop(true));
        std::filesystem::remove(dir / "signals");
        std::filesystem::remove(dir / "received.log");
        blocked_signals = start.blocked;
        const std::string ignore =
            *start.ignored != 0 ? std::string("trap '' ") + start.ignored : ":";
        const std::string script =
            start.terminal ? std::string(R"(script -qec "exec )" CHILD_HELPER
                                         R"( signals '$TMPDIR/tool' '$0' 2 5" /dev/null)")
                           : ignore + "; exec " CHILD_HELPER R"( signals "$TMPDIR/tool" "$0" 2 5)";
        const Result result = runShell("trelka", script);
        ASSERT_EQ(result.status, 0) << start.name << ": " << result.err << result.out;
        std::ifstream tool_file(dir / "tool"), children_file(dir / "signals");
        std::stringstream tool, children;
        tool << tool_file.rdbuf();
        children << children_file.rdbuf();
        // The query, activeworkspace, three moves and the focus.
        const size_t requests = received().size();
        ASSERT_EQ(requests, 6U) << start.name;
        std::string want;
        for (size_t i = 0; i < requests; ++i) {
            // The query's errors go to a file of the tool's, never a terminal.
            const bool on_terminal = start.terminal && i > 0;
            want += on_terminal ? withTerminalOutputIgnored(tool.str()) : tool.str();
        }
        EXPECT_EQ(children.str(), want) << start.name;
    }
}

// With `stty tostop`, a program in the terminal's background that writes
// to it is stopped: the children write gojq's complaint all the same, and
// the run fails at once with its line.
TEST_F(Signals, TerminalThatStopsBackgroundWritersDoesNotStopTheRun) {
    extra_env = {"FAKE_HYPRCTL_DOWN=1", "SHELL=/bin/sh"};
    const Result result =
        runShell("trelka", R"(script -qec "stty tostop; '$0' 2 5; echo status \$?" /dev/null)");
    EXPECT_LT(result.seconds, 5);
    EXPECT_NE(result.out.find("gojq: invalid json"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("trelka: got no window list"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("status 1"), std::string::npos) << result.out;
}

}  // namespace
