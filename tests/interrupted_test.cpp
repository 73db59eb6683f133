// Runs that something interrupts: a compositor that stops answering for a
// while, a signal that tells the run to stop, and replies and values of any
// size. Each is judged by the desktop it leaves: every window exchanged, or
// nothing moved and status 1.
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

class Interrupted : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        desktop(interruptedDesktop(false));
    }
};

// The compositor stops from the second move (the third request) on, for a
// second; hyprctl gives up on it after 0.3 s here (5 s in Hyprland). The
// classic move is made late, as 0.56.2 did; 0.57 never made it.
struct Stall {
    const char* name;
    Args env;
};

void PrintTo(const Stall& stall, std::ostream* out) { *out << stall.name; }

class StalledCompositor : public Interrupted, public ::testing::WithParamInterface<Stall> {};

TEST_P(StalledCompositor, GetsEveryMoveAskedAgainUntilItAnswers) {
    extra_env = {"FAKE_HYPRCTL_STALL=3:1000", "FAKE_HYPRCTL_TIMEOUT_MS=300"};
    extra_env.insert(extra_env.end(), GetParam().env.begin(), GetParam().env.end());
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(places(), exchanged);
    // The second move was asked more than once; the others once each.
    const std::vector<Args> calls = received();
    ASSERT_GT(calls.size(), 4U);
    EXPECT_EQ(calls[2], calls[3]);
}

INSTANTIATE_TEST_SUITE_P(Releases, StalledCompositor,
                         ::testing::Values(Stall{"Classic", {}},
                                           Stall{"Release057", {"FAKE_HYPRCTL_RELEASE=0.57"}},
                                           Stall{"Lua056", {"FAKE_HYPRCTL_CONFIG=lua"}}),
                         [](const auto& param_info) { return param_info.param.name; });

// A move asked again is echoed once, as its first attempt starts.
TEST_F(Interrupted, MoveAskedAgainIsEchoedOnce) {
    extra_env = {"FAKE_HYPRCTL_STALL=3:1000", "FAKE_HYPRCTL_TIMEOUT_MS=300"};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_GT(received().size(), 4U);
    EXPECT_EQ(result.out, echoOf({move("0xa1", 5), move("0xa2", 5), move("0xb1", 2)}));
}

// A reply that is not the compositor's silence is an answer, and is not asked again.
TEST_F(Interrupted, RefusalIsNotAskedAgain) {
    extra_env = {"FAKE_HYPRCTL_FAILING=0xa2"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(received(),
              (std::vector<Args>{query(), move("0xa1", 5), move("0xa2", 5), move("0xb1", 2)}));
}

// A termination signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT, ...) during the second move, to the tool
// or to its whole process group (as a terminal's Ctrl-C, or a session that ends): the run still
// makes every move, echoes it, and then ends by that signal.
struct Stop {
    int signal;
    const char* to;  // "tool" or "group"
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << strsignal(stop.signal) << stop.to; }

// SIGQUIT and others dump core: not into the scratch folder.
void noCoreDumps() {
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
}

class StopSignal : public Interrupted, public ::testing::WithParamInterface<Stop> {
  protected:
    void SetUp() override {
        Interrupted::SetUp();
        noCoreDumps();
    }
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

class HeldSignal : public Interrupted, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        Interrupted::SetUp();
        noCoreDumps();
    }
};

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
TEST_F(Interrupted, IgnoredSignalStaysIgnored) {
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
TEST_F(Interrupted, ChildrenStartWithTheSignalStateTheToolStartedWith) {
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

// A refusal of 300 000 bytes under a key binding: the error line, its quote
// cut short and marked, still reaches the banner.
TEST_F(Interrupted, LongRefusalStillReachesTheBanner) {
    extra_env = {"FAKE_HYPRCTL_REPLY_BYTES=300000"};
    const Result result = runShell("morvalen", R"("$0" 2 5 2>/dev/null; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    const std::vector<Args> calls = received();
    ASSERT_EQ(calls.size(), 4U);
    const std::string quoted = "\"error: " + std::string(193, 'x') + "\"... (cut)";
    EXPECT_EQ(calls.back(), notify("morvalen: 2 of 2 moves were refused; the first reply was " +
                                   quoted + "; not moved: \"0xa1\", \"0xa2\""));
}

// An "id" nested 9000 arrays deep, which gojq passes on, on a stack of 1 MiB:
// a line that names its type, never the value.
TEST_F(Interrupted, DeeplyNestedIdEndsTheRunWithALine) {
    const std::string deep = std::string(9000, '[') + std::string(9000, ']');
    std::ofstream(dir / "desktop.json")
        << R"([{"address": "0xa1", "workspace": {"id": )" << deep << R"(, "name": "2"}}])";
    const Result result = runShell("trelka", R"(ulimit -s 1024; exec "$0" 2 5)");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "trelka: window list entry 1 has an \"id\" in its \"workspace\" that is not an "
              "integer but an array\n");
}

}  // namespace
