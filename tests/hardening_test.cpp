// Faults of the environment: a standard output that goes away, fills up or
// stops draining, a terminal that stops background writers, a hyprctl that
// is killed or floods, and runs that overlap. None may cut a run short, hold
// it for ever or pass for success.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "support.h"

namespace fs = std::filesystem;

namespace {

class Hardening : public ToolTest {
  protected:
    // The command that runs what follows it in a mount namespace of its own,
    // where a /run of its own can be mounted, as root there; "" where none
    // can be made here, and `why` says why.
    std::string privateMountNamespace(std::string& why) {
        const std::string unshare =
            std::string("unshare --mount") + (geteuid() == 0 ? "" : " --map-root-user");
        const Result probe = runShell("trelka", unshare + " mount -t tmpfs tmpfs /run");
        why = probe.err;
        return probe.status == 0 ? unshare : "";
    }
    // `count` windows on each of workspaces 2 and 5.
    void twoFullWorkspaces(int count) {
        json clients = json::array();
        for (int i = 0; i < count; ++i) {
            clients.push_back(window("0xa" + std::to_string(i), 2));
            clients.push_back(window("0xb" + std::to_string(i), 5));
        }
        desktop(clients);
    }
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
    double at_most;    // seconds
    size_t bytes = 0;  // the length of each address, when it is longer than its name
};

void PrintTo(const FailingOutput& failing, std::ostream* out) { *out << failing.name; }

class StandardOutput : public Hardening, public ::testing::WithParamInterface<FailingOutput> {};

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

TEST_F(Hardening, FullOutputFailsTheUsageLineButNotASilentRun) {
    twoFullWorkspaces(1);
    EXPECT_EQ(runShell("trelka", R"("$0" >/dev/full)").status, 1);
    // Nothing to write, nothing that can fail.
    EXPECT_EQ(runShell("trelka", R"("$0" 2 5 >/dev/full)").status, 0);
}

// Each echo line is out before its move is sent: a run killed at its second
// move has echoed both.
TEST_F(Hardening, EchoIsWrittenBeforeEachMove) {
    desktop({window("x", 2), window("y", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_SIGNAL=3:9"};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(result.out, echoOf({move("x", 5), move("y", 5)}));
}

// An echo to a file that reaches the size limit (ulimit -f) fails the write
// (SIGXFSZ is no end of the run): every move is made, and the line says so.
TEST_F(Hardening, EchoPastTheFileSizeLimitEndsTheEchoNotTheRun) {
    twoFullWorkspaces(3);  // the stand-in's desktop file stays below the limit
    std::ofstream(dir / "echo.txt") << std::string(8 * 1024 - 100, '#');
    const Result result =
        runShell("trelka", R"(ulimit -f 8; "$0" 2 5 --output >>echo.txt; echo "status $?")");
    EXPECT_EQ(result.out, "status 1\n");
    EXPECT_EQ(result.err, "trelka: could not write to standard output\n");
    EXPECT_TRUE(exchanged(3));
}

// A hyprctl that leaves a job in the background, which holds the pipe open
// after its answer: the answer counts once hyprctl has ended.
TEST_F(Hardening, AnswerCountsThoughAJobOfTheChildHoldsThePipe) {
    desktop({window("x", 2), window("y", 2), window("z", 5)});
    wrapHyprctl(R"("$standin" "$@"; status=$?
[ "$1" = dispatch ] && { sleep 4 & echo $! >>"$TMPDIR/jobs"; }
exit $status)");
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_LT(result.seconds, 3);
    EXPECT_EQ(places(), (Places{{"x", 5}, {"y", 5}, {"z", 2}}));
    std::ifstream jobs(dir / "jobs");
    for (pid_t job = 0; jobs >> job;) kill(job, SIGTERM);
}

// A reply of "ok" followed by white space, as a wrapper of hyprctl may write
// it, is "ok".
TEST_F(Hardening, OkWithTrailingWhiteSpaceIsOk) {
    for (const char* ending : {R"(\n\n)", R"(\r\n)", R"(  \t\n)"}) {
        desktop({window("x", 2), window("z", 5)});
        wrapHyprctl(std::string(R"(reply=$("$standin" "$@"); status=$?
if [ "$reply" = ok ]; then printf 'ok)") +
                    ending + R"('; else printf '%s\n' "$reply"; fi
exit $status)");
        const Result result = run("trelka", {"2", "5"});
        EXPECT_EQ(result.status, 0) << ending << ": " << result.err;
        EXPECT_EQ(places(), (Places{{"x", 5}, {"z", 2}})) << ending;
    }
}

// A hyprctl killed by someone else (the system, for want of memory) has not
// answered: its move is asked again.
TEST_F(Hardening, KilledHyprctlIsAskedAgain) {
    desktop({window("x", 2), window("y", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_DIE=3:9"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(received(),
              (std::vector<Args>{query(), move("x", 5), move("y", 5), move("y", 5), move("z", 2)}));
    EXPECT_EQ(places(), (Places{{"x", 5}, {"y", 5}, {"z", 2}}));
}

// A refusal of 100 MB is read no further than its first few kilobytes: the
// run holds no more memory than with a short one.
TEST_F(Hardening, FloodingReplyIsNotKept) {
    desktop({window("x", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_REPLY_BYTES=10"};
    const Result small = run("trelka", {"2", "5"});
    extra_env = {"FAKE_HYPRCTL_REPLY_BYTES=100000000"};
    const Result flood = run("trelka", {"2", "5"});
    EXPECT_EQ(flood.status, 1);
    EXPECT_LT(flood.seconds, 5);
    EXPECT_LT(flood.max_rss_kib, small.max_rss_kib + 20L * 1024);
}

// With `stty tostop`, a program in the terminal's background that writes
// to it is stopped: the children write gojq's complaint all the same, and
// the run fails at once with its line.
TEST_F(Hardening, TerminalThatStopsBackgroundWritersDoesNotStopTheRun) {
    extra_env = {"FAKE_HYPRCTL_DOWN=1", "SHELL=/bin/sh"};
    const Result result =
        runShell("trelka", R"(script -qec "stty tostop; '$0' 2 5; echo status \$?" /dev/null)");
    EXPECT_LT(result.seconds, 5);
    EXPECT_NE(result.out.find("gojq: invalid json"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("trelka: got no window list"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("status 1"), std::string::npos) << result.out;
}

TEST_F(Hardening, OverlappingRunsTakeTurns) {
    // Few enough windows that the first run ends well within the second's
    // wait for its turn, even in the sanitized build.
    twoFullWorkspaces(6);
    const Places before = places();
    const Result result = runShell("trelka", R"(
        "$0" 2 5 & first=$!
        "$0" 2 5 & second=$!
        wait $first; echo $?
        wait $second; echo $?)");
    EXPECT_EQ(result.out, "0\n0\n");
    EXPECT_EQ(result.err, "");
    // Exchanged twice, so back as it was; the second run queried only after
    // the first had made all its moves.
    EXPECT_EQ(places(), before);
    const std::vector<Args> calls = received();
    ASSERT_EQ(calls.size(), 26U);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i] == query(), i == 0 || i == 13) << "call " << i;
    }
}

TEST_F(Hardening, LockFileIsPrivate) {
    EXPECT_EQ(run("trelka", {"2", "5"}).status, 0);
    struct stat status {};
    ASSERT_EQ(stat((dir / "trelka.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_EQ(status.st_size, 0);
}

// A session sets XDG_RUNTIME_DIR to /run/user/UID. A run without it (a cron
// job, a shell that lost it) must take the same lock, not interleave; with
// no such folder either, a folder of the user's own in the system's
// temporary folder. Tried in a private mount namespace, with a /run of its own, as root
// there: the real session's folder and lock are never touched.
TEST_F(Hardening, RunWithoutTheRuntimeVariableTakesTheSessionsLock) {
    runtime_dir = false;
    std::string why;
    const std::string unshare = privateMountNamespace(why);
    if (unshare.empty()) GTEST_SKIP() << "no private mount namespace here: " << why;
    const Result result = runShell("trelka", "exec " + unshare + R"sh( bash -c '
mount -t tmpfs tmpfs /run || exit 90
"$0" 2 5 || exit 91
[ "$(stat -c %a "$TMPDIR/trelka-0")" = 700 ] || exit 92
[ "$(stat -c %a "$TMPDIR/trelka-0/trelka.lock")" = 600 ] || exit 93
mkdir -p -m 700 /run/user/0
"$0" 2 5 || exit 94
[ "$(stat -c %a /run/user/0/trelka.lock)" = 600 ] || exit 95' "$0")sh");
    EXPECT_EQ(result.status, 0) << result.err;
}

// A link, or a folder others may enter, already where the private folder for
// the lock goes: the run is refused at once, and its line says how to get out.
TEST_F(Hardening, SquattedFolderForTheLockIsRefusedWithAWayOut) {
    runtime_dir = false;
    std::string why;
    const std::string unshare = privateMountNamespace(why);
    if (unshare.empty()) GTEST_SKIP() << "no private mount namespace here: " << why;
    desktop({window("x", 2), window("z", 5)});
    for (const char* squat :
         {R"(ln -s /elsewhere "$TMPDIR/trelka-0")", R"(mkdir -m 755 "$TMPDIR/trelka-0")"}) {
        fs::remove_all(dir / "trelka-0");
        const Result result = runShell("trelka", "exec " + unshare + R"sh( bash -c '
mount -t tmpfs tmpfs /run || exit 90
)sh" + squat + R"sh(
exec "$0" 2 5' "$0")sh");
        EXPECT_EQ(result.status, 1) << squat;
        EXPECT_EQ(result.err, "trelka: the folder " + dir.string() +
                                  "/trelka-0 for the lock is not a private folder of this user's; "
                                  "set XDG_RUNTIME_DIR to a folder of your own\n")
            << squat;
        EXPECT_TRUE(received().empty()) << squat;
    }
}

// A temporary folder given as a relative path is each run's own: the lock
// goes to the system's instead, where runs from any folder take turns.
TEST_F(Hardening, RelativeTemporaryFolderIsNotWhereTheLockGoes) {
    runtime_dir = false;
    std::string why;
    const std::string unshare = privateMountNamespace(why);
    if (unshare.empty()) GTEST_SKIP() << "no private mount namespace here: " << why;
    const Result result = runShell("trelka", "exec " + unshare + R"sh( bash -c '
mount -t tmpfs tmpfs /run && mkdir /run/scratch || exit 90
mount --bind "$TMPDIR" /run/scratch && mount -t tmpfs tmpfs /tmp || exit 91
export FAKE_HYPRCTL_STATE=/run/scratch/desktop.json FAKE_HYPRCTL_LOG=/run/scratch/received.log
mkdir /run/scratch/elsewhere && cd /run/scratch/elsewhere || exit 92
TMPDIR=. "$0" 2 5 || exit 93
[ -e /tmp/trelka-0/trelka.lock ] || exit 94
[ ! -e trelka-0 ] || exit 95' "$0")sh");
    EXPECT_EQ(result.status, 0) << result.err;
}

// A runtime folder that is not there: nothing to remove, a folder to set.
TEST_F(Hardening, MissingRuntimeFolderSaysWhatToSet) {
    runtime_dir = false;
    extra_env = {"XDG_RUNTIME_DIR=/nonexistent-for-trelka-tests"};
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "trelka: cannot open the lock file /nonexistent-for-trelka-tests/trelka.lock: No "
              "such file or directory; set XDG_RUNTIME_DIR to a folder of your own\n");
}

// A stalled or hostile lock in a shared folder is never taken for ours:
// another user's file, a FIFO (whose open would block until someone
// writes), a link. Each run is refused at once, having asked nothing.
struct ForeignLock {
    const char* name;
    bool (*make)(const fs::path& lock);  // false: cannot be made here
    std::string error;                   // the line after "trelka: ", LOCK for the path
    bool whole_line;                     // else the line starts with it
};

void PrintTo(const ForeignLock& lock, std::ostream* out) { *out << lock.name; }

class ForeignLockFile : public Hardening, public ::testing::WithParamInterface<ForeignLock> {};

TEST_P(ForeignLockFile, IsRefusedAtOnce) {
    const ForeignLock& foreign = GetParam();
    const fs::path lock = dir / "trelka.lock";
    if (!foreign.make(lock)) GTEST_SKIP() << "giving the lock file to another user needs root";
    desktop({window("x", 2), window("z", 5)});
    const Result result = runShell("trelka", R"(timeout 10 "$0" 2 5)");
    EXPECT_LT(result.seconds, 2);
    EXPECT_EQ(result.status, 1);
    std::string want = "trelka: " + foreign.error;
    want.replace(want.find("LOCK"), 4, lock.string());
    if (foreign.whole_line) {
        EXPECT_EQ(result.err, want + "\n");
    } else {
        EXPECT_EQ(result.err.rfind(want, 0), 0U) << result.err;
    }
    EXPECT_TRUE(received().empty());
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

const std::string not_ours =
    "the lock file LOCK is not a file of this user's; remove it, or set XDG_RUNTIME_DIR to a "
    "folder of your own";

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForeignLockFile,
    ::testing::Values(
        ForeignLock{"AnotherUsersFile",
                    [](const fs::path& lock) {
                        if (geteuid() != 0) return false;
                        std::ofstream(lock) << "";
                        return chown(lock.c_str(), 65534, 65534) == 0;
                    },
                    not_ours, true},
        ForeignLock{"Fifo", [](const fs::path& lock) { return mkfifo(lock.c_str(), 0600) == 0; },
                    not_ours, true},
        ForeignLock{"Link",
                    [](const fs::path& lock) {
                        fs::create_symlink(lock.parent_path() / "elsewhere", lock);
                        return true;
                    },
                    "cannot open the lock file LOCK", false}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
