// A run started by a key binding has its standard error on /dev/null (or
// closed): its error line must then reach the screen as well, through the
// compositor's error banner, and only then. The refused window lists are
// run both ways with the other end-to-end tests.
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Whole runs and the banner on screen.
class Banner : public ToolTest {};

std::string lastLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    return last;
}

// One kind of failure: its desktop, arguments, settings, PATH, and shell
// lines run before the tool (to hold the lock, say).
struct Unseen {
    const char* name;
    json clients;
    Args args;
    Args env;
    std::string path;  // "" keeps the default PATH; "standin": the stand-in alone
    std::string before;
};

void PrintTo(const Unseen& failure, std::ostream* out) { *out << failure.name; }

class UnseenError : public ToolTest, public ::testing::WithParamInterface<Unseen> {
  protected:
    // Runs the case with standard error as given (`redirect`), on a fresh desktop and log.
    Result runWith(const std::string& redirect) {
        const Unseen& failure = GetParam();
        desktop(failure.clients);
        std::filesystem::remove(dir / "received.log");
        std::string command = "\"$0\"";
        for (const std::string& arg : failure.args) command += " '" + arg + "'";
        return runShell("trelka", failure.before + "\n" + command + " " + redirect);
    }
};

// The same failure read from a file and unseen: the unseen run starts the
// same processes, writes the same output, and then one notify with the line.
TEST_P(UnseenError, GoesToTheScreenOnceWithTheLineAsWritten) {
    extra_env = GetParam().env;
    if (GetParam().path == "standin") path_var = STANDIN_BIN_DIR;

    const Result read = runWith("2>\"$TMPDIR/err\"; echo \"status $?\"");
    const std::vector<Args> read_calls = received();
    const std::string line = lastLine(dir / "err");
    ASSERT_EQ(read.out.substr(read.out.size() - 9), "status 1\n") << read.out;
    ASSERT_EQ(line.rfind("trelka: ", 0), 0U) << line;
    for (const Args& call : read_calls) EXPECT_NE(call[0], "notify");

    const Result unseen = runWith("2>/dev/null; echo \"status $?\"");
    std::vector<Args> want = read_calls;
    want.push_back(notify(line));
    EXPECT_EQ(unseen.out, read.out);
    EXPECT_EQ(received(), want);
}

// Something that is not a file where the lock goes: the lock's line at once.
const std::string fifo_at_the_lock =
    R"([ -p "$XDG_RUNTIME_DIR/trelka.lock" ] || mkfifo "$XDG_RUNTIME_DIR/trelka.lock")";

const Unseen unseen_failures[] = {
    {"BadNumber", json::array(), {"two", "5"}, {}, "", ""},
    {"RefusedMove",
     {window("x", 2), window("z", 5)},
     {"2", "5", "--output"},
     {"FAKE_HYPRCTL_FAILING=x"},
     "",
     ""},
    {"EscapedBytesInTheLine", json::array(), {"\x1b[31m", "5"}, {}, "", ""},
    {"LockNotAFile", {window("x", 2)}, {"2", "5"}, {}, "", fifo_at_the_lock},
};

INSTANTIATE_TEST_SUITE_P(Failures, UnseenError, ::testing::ValuesIn(unseen_failures),
                         [](const auto& param_info) { return param_info.param.name; });

// Only a closed standard error or /dev/null goes unseen: whoever started the
// tool reads a terminal, a pipe or a file.
TEST_F(Banner, ErrorGoesToTheScreenOnlyWhenNoOneReadsIt) {
    extra_env = {"FAKE_HYPRCTL_DOWN=1"};
    const std::string line =
        "trelka: got no window list from \"hyprctl clients -j | gojq -c -M\"; check that "
        "Hyprland is running and that hyprctl and gojq are on PATH";
    struct Case {
        const char* name;
        std::string script;
        bool shown;
    };
    const Case cases[] = {
        {"closed", R"("$0" 2 5 2>&-)", true},
        {"/dev/null", R"("$0" 2 5 2>/dev/null)", true},
        {"a pipe", R"("$0" 2 5 2>&1 | cat >/dev/null)", false},
        {"a file", R"("$0" 2 5 2>"$TMPDIR/err")", false},
        {"a terminal", R"(script -qec "$0 2 5" /dev/null >/dev/null)", false},
    };
    for (const Case& each : cases) {
        std::filesystem::remove(dir / "received.log");
        runShell("trelka", each.script);
        std::vector<Args> want = {query()};
        if (each.shown) want.push_back(notify(line));
        EXPECT_EQ(received(), want) << "standard error " << each.name;
    }
}

// A run that succeeds, and the usage and refusal lines, show nothing.
TEST_F(Banner, NothingGoesToTheScreenWithoutAnError) {
    desktop({window("x", 2), window("z", 5)});
    const Result result = runShell("morvalen", R"(exec 2>/dev/null
        "$0" 2 5; echo "status $?"; "$0" 2; "$0" 2 2; echo "status $?")");
    EXPECT_EQ(result.out,
              "status 0\nUsage: morvalen [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]\nNahhh that's "
              "stupid\nstatus 0\n");
    EXPECT_EQ(received(), (std::vector<Args>{query(), move("x", 5)}));
}

// A line longer than a banner holds (here a long lock path from the
// environment) is cut for the banner at its limit, and marked.
TEST_F(Banner, BannerLineIsCutAtItsLimit) {
    std::string folder = dir.string();
    for (int i = 0; i < 6; ++i) folder += "/" + std::string(200, 'd');
    runtime_dir = false;
    extra_env = {"XDG_RUNTIME_DIR=" + folder};
    const Result result = runShell("trelka", R"("$0" 2 5 2>/dev/null; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    const std::vector<Args> calls = received();
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_EQ(calls[0].size(), 5U);
    const std::string line = calls[0][4];
    EXPECT_EQ(line.size(), 1003U);
    EXPECT_EQ(line.rfind("trelka: cannot open the lock file " + folder.substr(0, 100), 0), 0U);
    EXPECT_EQ(line.substr(1000), "...");
}

// On one pipe, the echoes of the moves come before the error line.
TEST_F(Banner, EchoesComeBeforeTheErrorLine) {
    desktop({window("x", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_FAILING=z"};
    const Result result = runShell("trelka", R"("$0" 2 5 --output 2>&1 | cat)");
    EXPECT_EQ(result.out, echoOf({move("x", 5), move("z", 2)}) +
                              "trelka: 1 of 2 moves were refused; the first reply was "
                              "\"error: the window could not be moved\"; not moved: \"z\"\n");
}

}  // namespace
