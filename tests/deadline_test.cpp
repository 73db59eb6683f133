// A few stalls in real time, end to end, with the tools' own bounds: a
// compositor that stalls and one that goes silent, a slow one, a child that
// lingers, a tool stopped for a while, a banner that never ends. Each case is
// judged by the desktop afterwards, the run's time, the processes left and
// the run after it; the echo to a reader that stopped and an earlier run
// that keeps its turn, each past its bound. The bounds' interplay is tried
// in milliseconds by the unit tests (patience_test.cpp, moves_test.cpp,
// lock_test.cpp, output_test.cpp).
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "processes.h"
#include "support.h"

namespace {

// Runs that wait out one of the tools' own bounds.
class RealTime : public ToolTest {};

const Places exchanged = interruptedExchanged();
const Places first_moved = {{"0xa1", 5}, {"0xa2", 2}, {"0xb1", 5}};

// The requests of `trelka 2 5` with 2 on screen and 0xa1 focused: 1 the
// list, 2 the workspace on screen, 3 to 5 the moves, 6 the focus.
struct Trouble {
    const char* name;
    Args env;
    int status;
    Places after;
    std::string error;             // the run's line, without the tool's name
    double at_most;                // seconds
    std::vector<Args> requests{};  // what hyprctl was asked, when it matters
};

void PrintTo(const Trouble& trouble, std::ostream* out) { *out << trouble.name; }

const std::string silent = "Hyprland did not answer for 30 seconds: ";
const std::string not_moved =
    silent + "1 of 3 moves were made; no answer to the move of \"0xa2\"; not moved: \"0xb1\"\n";

const Args screen = {"activeworkspace", "-j"};
const Args focus_b1 = {"dispatch", "focuswindow", "address:0xb1"};

const Trouble troubles[] = {
    {"MoveStalls8s", {"FAKE_HYPRCTL_STALL=4:8000"}, 0, exchanged, "", 11},
    // Its answer is in: it is not waited for, nor asked again.
    {"MoveLingersOnce", {"FAKE_HYPRCTL_LINGER=4:1"}, 0, exchanged, "", 3},
    // Stopped (Ctrl-Z) while the move's hyprctl answers, then continued:
    // the answer waiting in the pipe counts, the stop is no silence, and
    // each request is made once.
    {"ToolStopped22sDuringAMove",
     {"FAKE_HYPRCTL_PAUSE_TOOL=4:22000"},
     0,
     exchanged,
     "",
     25,
     {query(), screen, move("0xa1", 5), move("0xa2", 5), move("0xb1", 2), focus_b1}},
    {"MovesNeverAnswer", {"FAKE_HYPRCTL_HANG=4:99"}, 1, first_moved, not_moved, 34},
};

class Deadline : public ToolTest, public ::testing::WithParamInterface<Trouble> {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        desktop(interruptedDesktop(true));
    }

    // The processes that were made never to end, and are still there a
    // second after the run.
    std::vector<std::string> leftBehind() const {
        std::vector<std::string> alive;
        std::ifstream hung(dir / "desktop.json.hung");
        for (std::string pid; hung >> pid;) {
            if (stillRunning(pid)) alive.push_back(pid);
        }
        return alive;
    }
};

TEST_P(Deadline, RunEndsInTimeWithTheDesktopWholeAndNothingLeftBehind) {
    const Trouble& trouble = GetParam();
    extra_env = trouble.env;
    extra_env.push_back("FAKE_HYPRCTL_SCREEN=2");
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, trouble.status);
    // The tool's own line, if any; gojq says what it could not read on the lines before.
    const size_t own = result.err.find("trelka: ");
    EXPECT_EQ(own == std::string::npos ? "" : result.err.substr(own),
              trouble.error.empty() ? "" : "trelka: " + trouble.error);
    EXPECT_EQ(places(), trouble.after);
    if (trouble.status == 0) {
        EXPECT_EQ(focusedWindow(), "0xb1");
    }
    EXPECT_LT(result.seconds, trouble.at_most);
    if (!trouble.requests.empty()) {
        EXPECT_EQ(received(), trouble.requests);
    }
    EXPECT_EQ(leftBehind(), std::vector<std::string>{});

    // The next run does not wait for anything the last one left.
    extra_env = {"FAKE_HYPRCTL_SCREEN=2"};
    const Result next = run("trelka", {"2", "5"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_LT(next.seconds, 2);
}

INSTANTIATE_TEST_SUITE_P(Steps, Deadline, ::testing::ValuesIn(troubles),
                         [](const auto& param_info) { return param_info.param.name; });

// A busy compositor answers each dispatch only after 13 s, past the 12 s
// hyprctl waits for an idle one: slow is not silent, and every move is made.
TEST_F(RealTime, SlowCompositorThatAnswersGetsEveryMove) {
    desktop({window("0xa1", 2), window("0xb1", 5)});
    extra_env = {"FAKE_HYPRCTL_SLOW_MS=13000"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), (std::vector<Args>{query(), move("0xa1", 5), move("0xb1", 2)}));
    EXPECT_EQ(places(), (Places{{"0xa1", 5}, {"0xb1", 2}}));
}

// A banner that never comes back does not hold the failed run long.
TEST_F(RealTime, BannerThatNeverEndsHoldsTheRunAFewSecondsAtMost) {
    extra_env = {"FAKE_HYPRCTL_HANG=1:1"};
    const Result result = runShell("trelka", R"("$0" two 5 2>/dev/null; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    EXPECT_LT(result.seconds, 4.5);
    EXPECT_EQ(received(), std::vector<Args>{notify("trelka: the first workspace number \"two\" is "
                                                   "not a number")});
    std::ifstream hung(dir / "desktop.json.hung");
    std::string pid;
    ASSERT_TRUE(hung >> pid);
    EXPECT_FALSE(stillRunning(pid)) << "hyprctl notify still runs";
}

// The echo to a reader that stops reading, on a pipe or on a terminal (which
// reports room for less than one write), ends after the tools' 3 s: every
// move is still made, and the run fails with its line. Long addresses fill
// what a terminal holds (64 KiB) in a few lines.
TEST_F(RealTime, EchoToAReaderThatStopsReadingEndsAfterItsBound) {
    for (const char* reader : {"stalled-reader", "stalled-terminal"}) {
        json clients = json::array();
        for (int i = 0; i < 30; ++i) {
            for (const auto& [prefix, workspace] :
                 {std::pair<const char*, int>{"0xa", 2}, {"0xb", 5}}) {
                clients.push_back(
                    window(prefix + std::to_string(i) + std::string(3000, 'f'), workspace));
            }
        }
        desktop(clients);
        std::filesystem::remove(dir / "received.log");
        const Result result = runShell("trelka", std::string(CHILD_HELPER " ") + reader +
                                                     R"( "$0" 2 5 --output 2>"$TMPDIR/errors")");
        EXPECT_EQ(result.out, "status 1\n") << reader;
        EXPECT_GE(result.seconds, 3) << reader;
        EXPECT_EQ(received().size(), 61U) << reader;
        std::ifstream errors(dir / "errors");
        std::string line;
        std::getline(errors, line);
        EXPECT_EQ(line, "trelka: could not write to standard output") << reader;
    }
}

// An earlier run that holds the turn past the tools' 3 s: the run gives up,
// having asked nothing.
TEST_F(RealTime, RunGivesUpWhenAnEarlierOneHoldsTheTurnTooLong) {
    desktop({window("0xa0", 2), window("0xb0", 5)});
    const Result result = runShell("trelka", R"(
        exec 9>>"$XDG_RUNTIME_DIR/trelka.lock"; flock 9
        "$0" 2 5; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    EXPECT_EQ(result.err, "trelka: an earlier trelka or morvalen run still holds " + dir.string() +
                              "/trelka.lock after 3 seconds; try again\n");
    EXPECT_TRUE(received().empty());
}

}  // namespace
