// The lock that makes runs take turns: its wait for an earlier run, tried
// in milliseconds; and end to end, runs that overlap, the lock's place with
// and without a runtime folder, and what is refused there.
#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "scoped_env.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

// A runtime folder of the test's own, whose lock an earlier run holds.
struct HeldLock {
    std::string folder;
    std::optional<ScopedEnv> runtime;
    int earlier = -1;

    HeldLock() {
        char name[] = "/tmp/trelka-lock-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        folder = name;
        runtime.emplace("XDG_RUNTIME_DIR", name);
        earlier = open((folder + "/trelka.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        flock(earlier, LOCK_EX);
    }
    ~HeldLock() {
        close(earlier);
        runtime.reset();
        std::filesystem::remove_all(folder);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
};

TEST(WaitForEarlierRun, GivesUpAfterItsWaitAndSaysHowLong) {
    const HeldLock held;
    const auto start = std::chrono::steady_clock::now();
    try {
        waitForEarlierRun(milliseconds(50));
        ADD_FAILURE() << "took a lock that an earlier run holds";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "an earlier trelka or morvalen run still holds " +
                                                 held.folder +
                                                 "/trelka.lock after 0.05 seconds; try again");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));
}

TEST(WaitForEarlierRun, TakesTheTurnOnceTheEarlierRunEnds) {
    HeldLock held;
    std::thread ends([&held] {
        std::this_thread::sleep_for(milliseconds(30));
        flock(held.earlier, LOCK_UN);
    });
    EXPECT_GE(waitForEarlierRun(std::chrono::seconds(30)).get(), 3);
    ends.join();
}

class LockTest : public ToolTest {};

// Runs without XDG_RUNTIME_DIR, in a mount namespace of their own, where a
// /run of their own can be mounted, as root there: `unshare` is the command
// that runs what follows it there. Skipped where none can be made.
class LockWithoutRuntimeFolder : public LockTest {
  protected:
    void SetUp() override {
        LockTest::SetUp();
        runtime_dir = false;
        unshare = std::string("unshare --mount") + (geteuid() == 0 ? "" : " --map-root-user");
        const Result probe = runShell("trelka", unshare + " mount -t tmpfs tmpfs /run");
        if (probe.status != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
    }
    std::string unshare;
};

TEST_F(LockTest, OverlappingRunsTakeTurns) {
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

TEST_F(LockTest, LockFileIsPrivate) {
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
TEST_F(LockWithoutRuntimeFolder, RunWithoutTheRuntimeVariableTakesTheSessionsLock) {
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
TEST_F(LockWithoutRuntimeFolder, SquattedFolderForTheLockIsRefusedWithAWayOut) {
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
TEST_F(LockWithoutRuntimeFolder, RelativeTemporaryFolderIsNotWhereTheLockGoes) {
    const Result result = runShell("trelka", "exec " + unshare + R"sh( bash -c '
mount -t tmpfs tmpfs /run && mkdir -p /run/scratch /run/bin || exit 90
# The tool and the stand-in, which a checkout in /tmp would hide too.
cp "$0" /run/bin/trelka && cp "$(command -v hyprctl)" /run/bin/hyprctl || exit 90
mount --bind "$TMPDIR" /run/scratch && mount -t tmpfs tmpfs /tmp || exit 91
export FAKE_HYPRCTL_STATE=/run/scratch/desktop.json FAKE_HYPRCTL_LOG=/run/scratch/received.log
export PATH=/run/bin:/usr/bin:/bin
mkdir /run/scratch/elsewhere && cd /run/scratch/elsewhere || exit 92
TMPDIR=. trelka 2 5 || exit 93
[ -e /tmp/trelka-0/trelka.lock ] || exit 94
[ ! -e trelka-0 ] || exit 95' "$0")sh");
    EXPECT_EQ(result.status, 0) << result.err;
}

// A runtime folder that is not there: nothing to remove, a folder to set.
TEST_F(LockTest, MissingRuntimeFolderSaysWhatToSet) {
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

class ForeignLockFile : public LockTest, public ::testing::WithParamInterface<ForeignLock> {};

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
