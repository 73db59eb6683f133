// The --output echo: each line as a shell reads it back, written before its
// move; and a standard output that goes away, fills up or stops draining,
// which ends the echo, not the moves.
#include "echo.h"

#include <chrono>
#include <csignal>
#include <fstream>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// Each dispatch's line, as a shell reads it back: the classic words joined,
// Lua source text in single quotes, anything that is not plain printable
// text as one $'...' word.
struct EchoCase {
    const char* name;
    Args dispatch;
    bool source_text;
    std::string line;
};

void PrintTo(const EchoCase& echo, std::ostream* out) { *out << echo.name; }

class EchoLine : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoLine, IsTheDispatchAsAShellReadsItBack) {
    EXPECT_EQ(echoLine(GetParam().dispatch, GetParam().source_text), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatches, EchoLine,
    ::testing::Values(
        EchoCase{"Classic",
                 {"hyprctl", "dispatch", "movetoworkspacesilent", "2,address:0xabc"},
                 false,
                 "hyprctl dispatch movetoworkspacesilent 2,address:0xabc"},
        EchoCase{"LuaInSingleQuotes",
                 {"hyprctl", "dispatch", "hl.dsp.focus({ window = \"address:0x1\" })"},
                 true,
                 "hyprctl dispatch 'hl.dsp.focus({ window = \"address:0x1\" })'"},
        EchoCase{"QuoteInSourceText",
                 {"hyprctl", "dispatch", "it's"},
                 true,
                 "hyprctl dispatch 'it'\\''s'"},
        EchoCase{"LineEndAndEscapeAsOneWord",
                 {"hyprctl", "dispatch", "movetoworkspacesilent", "2,address:a\nb\x1b'\\"},
                 false,
                 "hyprctl dispatch movetoworkspacesilent $'2,address:a\\nb\\x1b\\'\\\\'"}),
    [](const auto& param_info) { return param_info.param.name; });

class EchoTest : public ToolTest {
  protected:
    size_t movesReceived() const {
        size_t moves = 0;
        for (const Args& call : received()) moves += call != query() ? 1 : 0;
        return moves;
    }
    static std::string firstLineOf(const fs::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }
    bool exchanged(int count) const {
        const Places now = places();
        for (int i = 0; i < count; ++i) {
            if (now.at("0xa" + std::to_string(i)) != 5 || now.at("0xb" + std::to_string(i)) != 2) {
                return false;
            }
        }
        return true;
    }
};

// A standard output that fails while the moves are echoed: every move is
// still made, and the line says what failed.
struct FailingOutput {
    const char* name;
    const char* tool;
    int pairs;  // windows on each of workspaces 2 and 5
    const char* script;
    std::string out;
    double at_most;  // seconds
};

void PrintTo(const FailingOutput& failing, std::ostream* out) { *out << failing.name; }

class StandardOutput : public EchoTest, public ::testing::WithParamInterface<FailingOutput> {};

TEST_P(StandardOutput, FailingEndsTheEchoNotTheMoves) {
    const FailingOutput& failing = GetParam();
    json clients = json::array();
    for (int i = 0; i < failing.pairs; ++i) {
        for (const auto& [prefix, workspace] :
             {std::pair<const char*, int>{"0xa", 2}, {"0xb", 5}}) {
            clients.push_back(window(prefix + std::to_string(i), workspace));
        }
    }
    desktop(clients);
    const Result result = runShell(failing.tool, failing.script);
    EXPECT_EQ(result.out, failing.out);
    EXPECT_LT(result.seconds, failing.at_most);
    const bool dump = std::string(failing.tool) == "morvalen";
    EXPECT_EQ(movesReceived(), static_cast<size_t>(failing.pairs * (dump ? 1 : 2)));
    if (!dump) {
        EXPECT_TRUE(exchanged(failing.pairs));
    }
    EXPECT_EQ(firstLineOf(dir / "errors"),
              std::string(failing.tool) + ": could not write to standard output");
}

INSTANTIATE_TEST_SUITE_P(
    Echo, StandardOutput,
    ::testing::Values(
        // Far more echo than one buffer holds.
        FailingOutput{"ReaderGoesAway", "trelka", 200,
                      R"("$0" 2 5 --output 2>"$TMPDIR/errors" | head -n 1 >/dev/null
                         echo "${PIPESTATUS[0]}")",
                      "1\n", 20},
        FailingOutput{"OutputIsFull", "morvalen", 3,
                      R"("$0" 2 5 --output >/dev/full 2>"$TMPDIR/errors"; echo "status $?")",
                      "status 1\n", 5}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(EchoTest, FullOutputFailsTheUsageLineButNotASilentRun) {
    twoFullWorkspaces(1);
    EXPECT_EQ(runShell("trelka", R"("$0" >/dev/full)").status, 1);
    // Nothing to write, nothing that can fail.
    EXPECT_EQ(runShell("trelka", R"("$0" 2 5 >/dev/full)").status, 0);
}

// Each echo line is out before its move is sent: a run killed at its second
// move has echoed both.
TEST_F(EchoTest, EchoIsWrittenBeforeEachMove) {
    desktop({window("x", 2), window("y", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_SIGNAL=3:9"};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(result.out, echoOf({move("x", 5), move("y", 5)}));
}

// An echo to a file that reaches the size limit (ulimit -f) fails the write
// (SIGXFSZ is no end of the run): every move is made, and the line says so.
TEST_F(EchoTest, EchoPastTheFileSizeLimitEndsTheEchoNotTheRun) {
    twoFullWorkspaces(3);  // the stand-in's desktop file stays below the limit
    std::ofstream(dir / "echo.txt") << std::string(8 * 1024 - 100, '#');
    const Result result =
        runShell("trelka", R"(ulimit -f 8; "$0" 2 5 --output >>echo.txt; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    EXPECT_EQ(result.err, "trelka: could not write to standard output\n");
    EXPECT_TRUE(exchanged(3));
}

}  // namespace
