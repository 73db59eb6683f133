// Runs that something interrupts: a compositor that stops answering for a
// while, and replies and values of any size. Each is judged by the desktop it
// leaves: every window exchanged, or nothing moved and status 1. The signals
// that tell a run to stop are in signals_test.cpp.
#include <fstream>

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
