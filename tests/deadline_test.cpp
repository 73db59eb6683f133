// A compositor that stalls, answers slowly, or never, children that never
// end, and a tool stopped for a while, at each step of a run, in real time:
// hyprctl's own 5 s, the tools' deadline of 21 s for a child, 3 s for the
// banner, and their patience of 30 s of silence. Each case is judged by the
// desktop afterwards, the run's time, the processes left and the run after it.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "processes.h"
#include "support.h"

namespace {

const Places before = interruptedBefore();
const Places exchanged = interruptedExchanged();
const Places first_moved = {{"0xa1", 5}, {"0xa2", 2}, {"0xb1", 5}};

// The requests of `trelka 2 5` with 2 on screen and 0xa1 focused: 1 the
// list, 2 the workspace on screen, 3 to 5 the moves, 6 the focus.
struct Trouble {
    const char* name;
    Args env;
    int status;
    Places after;
    std::string error;  // the run's line, without the tool's name
    double at_most;     // seconds
};

void PrintTo(const Trouble& trouble, std::ostream* out) { *out << trouble.name; }

const std::string silent = "Hyprland did not answer for 30 seconds: ";
const std::string not_moved =
    silent + "1 of 3 moves were made; no answer to the move of \"0xa2\"; not moved: \"0xb1\"\n";

const Trouble troubles[] = {
    {"ListStalls8s", {"FAKE_HYPRCTL_STALL=1:8000"}, 0, exchanged, "", 11},
    {"MoveStalls8s", {"FAKE_HYPRCTL_STALL=4:8000"}, 0, exchanged, "", 11},
    {"FocusStalls8s", {"FAKE_HYPRCTL_STALL=6:8000"}, 0, exchanged, "", 11},
    {"ListHangsOnce", {"FAKE_HYPRCTL_HANG=1:1"}, 0, exchanged, "", 24},
    {"ScreenQueryHangsOnce", {"FAKE_HYPRCTL_HANG=2:1"}, 0, exchanged, "", 24},
    {"MoveHangsOnce", {"FAKE_HYPRCTL_HANG=4:1"}, 0, exchanged, "", 24},
    // Its answer is in: it is not waited for, nor asked again.
    {"MoveLingersOnce", {"FAKE_HYPRCTL_LINGER=4:1"}, 0, exchanged, "", 3},
    {"FocusHangsOnce", {"FAKE_HYPRCTL_HANG=6:1"}, 0, exchanged, "", 24},
    // Stopped (Ctrl-Z) while the move's hyprctl answers, then continued:
    // the answer waiting in the pipe counts, and the stop is no silence.
    {"ToolStopped22sDuringAMove", {"FAKE_HYPRCTL_PAUSE_TOOL=4:22000"}, 0, exchanged, "", 25},
    {"ListNeverAnswers",
     {"FAKE_HYPRCTL_HANG=1:99"},
     1,
     before,
     "Hyprland did not answer \"hyprctl clients -j | gojq -c -M\" for 30 seconds; no window was "
     "moved\n",
     34},
    {"MovesNeverAnswer", {"FAKE_HYPRCTL_HANG=4:99"}, 1, first_moved, not_moved, 34},
    // The classic move that got no answer is made late.
    {"CompositorNeverComesBack",
     {"FAKE_HYPRCTL_STALL=4:60000"},
     1,
     {{"0xa1", 5}, {"0xa2", 5}, {"0xb1", 5}},
     not_moved,
     34},
    {"FocusNeverAnswers",
     {"FAKE_HYPRCTL_HANG=6:99"},
     1,
     exchanged,
     silent + "3 of 3 moves were made, but not the focus\n",
     34},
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
    EXPECT_EQ(leftBehind(), std::vector<std::string>{});

    // The next run does not wait for anything the last one left.
    extra_env = {"FAKE_HYPRCTL_SCREEN=2"};
    const Result next = run("trelka", {"2", "5"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_LT(next.seconds, 2);
}

INSTANTIATE_TEST_SUITE_P(Steps, Deadline, ::testing::ValuesIn(troubles),
                         [](const auto& param_info) { return param_info.param.name; });

// Each request once: an answer the tool had in hand is never asked again.
TEST_F(ToolTest, ToolStoppedMidMoveMakesEachMoveOnce) {
    desktop({window("0xa1", 2), window("0xa2", 2), window("0xb1", 5)});
    extra_env = {"FAKE_HYPRCTL_PAUSE_TOOL=3:22000"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_GE(result.seconds, 22);
    EXPECT_EQ(received(),
              (std::vector<Args>{query(), move("0xa1", 5), move("0xa2", 5), move("0xb1", 2)}));
    EXPECT_EQ(places(), exchanged);
}

// A busy compositor answers each dispatch only after 13 s, past the 12 s
// hyprctl waits for an idle one: slow is not silent, and every move is made.
TEST_F(ToolTest, SlowCompositorThatAnswersGetsEveryMove) {
    desktop({window("0xa1", 2), window("0xb1", 5)});
    extra_env = {"FAKE_HYPRCTL_SLOW_MS=13000"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), (std::vector<Args>{query(), move("0xa1", 5), move("0xb1", 2)}));
    EXPECT_EQ(places(), (Places{{"0xa1", 5}, {"0xb1", 2}}));
}

// A hyprctl that gives up at once, for ever: the attempts are paced (a
// quarter of a second apart) through the whole silence, which the pauses
// count toward, and the run then ends naming what it left.
TEST_F(ToolTest, AttemptsArePacedThroughTheSilence) {
    desktop({window("0xa1", 2), window("0xb1", 5)});
    extra_env = {"FAKE_HYPRCTL_STALL=2:100000", "FAKE_HYPRCTL_TIMEOUT_MS=0"};
    const Result result = run("morvalen", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvalen: " + silent +
                              "0 of 1 moves were made; no answer to the move "
                              "of \"0xa1\"\n");
    EXPECT_GE(result.seconds, 30);
    EXPECT_LT(result.seconds, 32);
    const size_t attempts = received().size() - 1;
    EXPECT_GE(attempts, 100U);
    EXPECT_LE(attempts, 121U);
}

// Hyprland goes silent once the second's fullscreen window is on its park:
// the line says where it waits, and the next run brings it back first.
TEST_F(ToolTest, SilenceAfterTheParkNamesTheParkAndTheNextRunEmptiesIt) {
    json covering = window("0xb1", 5);
    covering["fullscreen"] = 2;
    desktop({window("0xa1", 2), window("0xa2", 2), covering});
    extra_env = {"FAKE_HYPRCTL_HANG=3:99"};  // 1 the list, 2 the park, then the moves
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "trelka: " + silent +
                              "1 of 4 moves were made; no answer to the move of \"0xa1\"; not "
                              "moved: \"0xa2\", \"0xb1\"; out of sight till the next run brings "
                              "them back: \"0xb1\" on trelka-park-5\n");
    EXPECT_EQ(names()["0xb1"], "trelka-park-5");

    extra_env = {};
    std::filesystem::remove(dir / "received.log");
    const Result next = run("trelka", {"2", "5"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(received().at(1), move("0xb1", 5));
    EXPECT_EQ(places(), exchanged);
}

// No process slot free for longer than the patience, from the second move
// on (the user's limit, which root's processes do not meet): the line says
// so, and names the moves never sent as not moved.
TEST_F(ToolTest, LastingShortageOfProcessesIsReportedAsThat) {
    desktop(interruptedDesktop(false));
    extra_env = {"FAKE_HYPRCTL_NO_SLOTS=2"};
    // Run as a user the limit applies to, in a folder that user can use.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::filesystem::permissions(dir / "desktop.json", std::filesystem::perms::all);
    const Result result =
        geteuid() == 0
            ? runShell("trelka",
                       R"(exec setpriv --reuid=65534 --regid=65534 --clear-groups "$0" 2 5)")
            : run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "trelka: could not start hyprctl for 30 seconds (Resource temporarily unavailable): 1 "
        "of 3 moves were made; not moved: \"0xa2\", \"0xb1\"\n");
    EXPECT_EQ(places(), (Places{{"0xa1", 5}, {"0xa2", 2}, {"0xb1", 5}}));
}

// Something kills every hyprctl of a dispatch for longer than the patience:
// the line says so, not that Hyprland was silent.
TEST_F(ToolTest, HyprctlKilledAtEveryAttemptIsReportedAsThat) {
    desktop({window("0xa1", 2), window("0xb1", 5)});
    wrapHyprctl(R"([ "$1" = dispatch ] && kill -KILL $$
exec "$standin" "$@")");
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "trelka: hyprctl was ended by a signal (Killed) at every attempt for 30 seconds: 0 "
              "of 2 moves were made; no answer to the move of \"0xa1\"; not moved: \"0xb1\"\n");
    EXPECT_EQ(places(), (Places{{"0xa1", 2}, {"0xb1", 5}}));
}

// A banner that never comes back does not hold the failed run long.
TEST_F(ToolTest, BannerThatNeverEndsHoldsTheRunAFewSecondsAtMost) {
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

}  // namespace
