// The command runner: what comes back, what does not, and how it fails.
#include "exec.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lock.h"
#include "moves.h"
#include "processes.h"
#include "scoped_env.h"
#include "signals.h"
#include "written_to.h"

namespace {

// What the child wrote comes back whole, whatever its exit status, a signal
// that ended it, its error output, NUL bytes or megabytes; a program that
// cannot be started gives the empty text. In the shell form, args[0] is the
// command.
struct FormCase {
    const char* name;
    bool shell;
    std::vector<std::string> args;
    std::string expected;
};

void PrintTo(const FormCase& form, std::ostream* out) { *out << form.name; }

class BothForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(BothForms, ReturnExactlyWhatTheChildWrote) {
    const FormCase& form = GetParam();
    EXPECT_EQ(form.shell ? execShell(form.args[0].c_str()) : exec(form.args), form.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BothForms,
    ::testing::Values(
        FormCase{"ShellText", true, {"printf abc"}, "abc"},
        FormCase{"ShellNothing", true, {"true"}, ""},
        FormCase{"ShellExitStatus3", true, {"printf 'x\\n'; exit 3"}, "x\n"},
        FormCase{"ShellErrorOutputLeftOut", true, {"echo hidden >&2; printf shown"}, "shown"},
        FormCase{"ShellNul", true, {"printf 'a\\000b\\n'"}, std::string("a\0b\n", 4)},
        FormCase{"ShellPipeline",
                 true,
                 {"printf '%300s\\n' '' | tr ' ' y"},
                 std::string(300, 'y') + "\n"},
        FormCase{"ShellTwoCommands", true, {"printf one | cat; printf ' two'"}, "one two"},
        FormCase{"ShellNotFound", true, {"no-such-program-for-trelka-tests"}, ""},
        FormCase{"ShellHelperNul", true, {CHILD_HELPER " nul"}, std::string("a\0b", 3)},
        FormCase{"ShellFlood", true, {CHILD_HELPER " flood 300000"}, std::string(300000, 'x')},
        FormCase{"ExitStatus3", false, {"sh", "-c", "printf 'x\\n'; exit 3"}, "x\n"},
        FormCase{"KilledByTheShell", false, {"sh", "-c", "printf partial; kill -9 $$"}, "partial"},
        FormCase{"KilledBySignal", false, {CHILD_HELPER, "killed"}, "partial"},
        FormCase{"Nul", false, {CHILD_HELPER, "nul"}, std::string("a\0b", 3)},
        FormCase{"NulMegabytes",
                 false,
                 {"head", "-c", "3000000", "/dev/zero"},
                 std::string(3000000, '\0')},
        FormCase{"Megabytes", false, {CHILD_HELPER, "flood", "5000000"}, std::string(5000000, 'x')},
        FormCase{"NotFound", false, {"no-such-program-for-trelka-tests", "x"}, ""},
        FormCase{"NotExecutable", false, {"/etc/hostname"}, ""}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ArgumentVectorForm, PassesEachArgumentUnchanged) {
    const std::vector<std::string> tricky = {
        "a b", "it's \"quoted\"", "x;rm -rf /", "$(id)", "`id`", "*", ""};
    std::vector<std::string> args = {"printf", "[%s]\\n"};
    args.insert(args.end(), tricky.begin(), tricky.end());
    std::string expected;
    for (const std::string& arg : tricky) expected += "[" + arg + "]\n";
    EXPECT_EQ(exec(args), expected);
}

// Finding the program on PATH, as execvp does: entries in order, a file that
// is there but not executable is passed over, an empty entry is the current
// folder, and an executable text without a "#!" line is run by the shell.
struct PathCase {
    const char* path;  // with @ for the test's folder
    std::string expected;
};

void PrintTo(const PathCase& path, std::ostream* out) { *out << path.path; }

class ProgramLookup : public ::testing::TestWithParam<PathCase> {
  protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/trelka-path-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root() = folder;
        program("plain", "#!/bin/sh\necho plain\n", 0644);
        program("first", "#!/bin/sh\necho first\n", 0755);
        program("second", "#!/bin/sh\necho second\n", 0755);
        program("script", "echo script\n", 0755);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root()); }
    static std::string& root() {
        static std::string folder;
        return folder;
    }
    static void program(const std::string& folder, const std::string& text, mode_t mode) {
        std::filesystem::create_directory(root() + "/" + folder);
        const std::string file = root() + "/" + folder + "/prog";
        std::ofstream(file) << text;
        chmod(file.c_str(), mode);
    }
};

TEST_P(ProgramLookup, FindsTheProgramAsExecvpWould) {
    const std::filesystem::path saved_folder = std::filesystem::current_path();
    std::string path = GetParam().path;
    for (size_t at = path.find('@'); at != std::string::npos; at = path.find('@'))
        path.replace(at, 1, root());
    const ScopedEnv scoped("PATH", path.c_str());
    std::filesystem::current_path(root() + "/second");
    const std::string got = exec(std::vector<std::string>{"prog"});
    std::filesystem::current_path(saved_folder);
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramLookup,
                         ::testing::Values(PathCase{"@/first:@/second", "first\n"},
                                           PathCase{"@/missing:@/plain:@/second", "second\n"},
                                           PathCase{"@/plain", ""}, PathCase{"@/missing", ""},
                                           PathCase{"@/first/prog:@/second", "second\n"},
                                           PathCase{"@/plain::@/first", "second\n"},
                                           PathCase{"@/script:@/first", "script\n"}));

TEST(ArgumentVectorForm, SearchesTheSystemFoldersWithoutPath) {
    const ScopedEnv scoped("PATH", nullptr);
    EXPECT_EQ(exec({"sh", "-c", "printf found"}), "found");
}

// With standard input and output closed, the pipe gets descriptors 0 and 1:
// the child must still write its output into it.
TEST(ArgumentVectorForm, WorksWhenStartedWithoutStandardStreams) {
    const int saved_in = dup(STDIN_FILENO);
    const int saved_out = dup(STDOUT_FILENO);
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    const std::string got = exec({"printf", "reply"});
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_in);
    close(saved_out);
    EXPECT_EQ(got, "reply");
}

// Children that misbehave: the runner waits for them and reaps them.
TEST(Misbehaving, ChildClosingItsOutputEarlyIsWaitedFor) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exec({CHILD_HELPER, "close-early", "300"}), "early");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// A child past its deadline is killed with everything it started (its
// process group), and waited for: one that never ends, one that closed its
// output and lives on, a pipeline stuck behind a program that never ends.
struct Overdue {
    const char* name;
    bool shell;
    std::vector<std::string> args;  // for the shell form, args[0] is the command
    std::string expected;
    bool answered = false;  // it closed its output in time: its text is its answer
};

void PrintTo(const Overdue& overdue, std::ostream* out) { *out << overdue.name; }

class OverdueChild : public ::testing::TestWithParam<Overdue> {};

TEST_P(OverdueChild, IsEndedWithEverythingItStarted) {
    const Overdue& overdue = GetParam();
    const ChildLimits limits{std::chrono::milliseconds(300)};
    const auto start = std::chrono::steady_clock::now();
    const ChildOutput output = overdue.shell ? runShell(overdue.args[0].c_str(), limits)
                                             : runProgram(overdue.args, limits);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(output.ended_by_deadline, !overdue.answered);
    // The runner ended it: no signal of someone else's.
    EXPECT_EQ(output.other_signal, 0);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    // One that answered has its second of grace from its answer.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    // Each prints the ids of its processes first, then what it has to say.
    std::stringstream lines(output.text);
    std::string first;
    std::getline(lines, first);
    ASSERT_EQ(first.rfind("pid ", 0), 0U) << overdue.name << " printed " << output.text;
    std::string pid;
    for (std::stringstream ids(first.substr(4)); ids >> pid;) {
        EXPECT_FALSE(stillRunning(pid)) << "process " << pid << " of " << overdue.name;
    }
    EXPECT_EQ(output.text.substr(first.size() + 1), overdue.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Children, OverdueChild,
    ::testing::Values(
        Overdue{"NeverEnds", false, {"sh", "-c", "echo \"pid $$\"; exec sleep 100"}, ""},
        Overdue{"ClosesItsOutputAndLivesOn",
                false,
                {"sh", "-c", "echo \"pid $$\"; exec " CHILD_HELPER " close-early 100000"},
                "early",
                true},
        Overdue{"IgnoresTermination",
                false,
                {"sh", "-c", "trap '' TERM INT HUP; echo \"pid $$\"; exec sleep 100"},
                ""},
        Overdue{"PipelineBehindAStuckProgram",
                true,
                {"sleep 100 | cat & echo \"pid $! $$\"; wait"},
                ""},
        // A wrapper that moved to another group: the kill of its own misses it.
        Overdue{"LeavesItsGroup", false, {CHILD_HELPER, "leave-group"}, ""},
        Overdue{"BackgroundChildOfTheChild",
                false,
                {"sh", "-c", "sleep 100 & echo \"pid $! $$\"; wait"},
                ""}),
    [](const auto& param_info) { return param_info.param.name; });

// A child that is done in time is not cut short, whatever its deadline.
TEST(ChildDeadline, ChildDoneInTimeKeepsItsWholeOutput) {
    const ChildOutput output =
        runProgram({"sh", "-c", "sleep 0.3; printf done"}, ChildLimits{std::chrono::seconds(5)});
    EXPECT_FALSE(output.ended_by_deadline);
    EXPECT_EQ(output.text, "done");
}

// One that closed its output in time and then ends of someone else's
// signal, past its deadline: the signal is named, not taken for the runner's.
TEST(ChildDeadline, ChildEndingAfterItsAnswerIsNotTakenForKilled) {
    const ChildOutput output =
        runProgram({"sh", "-c", "printf ok; exec >&-; sleep 0.4; kill -KILL $$"},
                   ChildLimits{std::chrono::milliseconds(300)});
    EXPECT_FALSE(output.ended_by_deadline);
    EXPECT_EQ(output.text, "ok");
    EXPECT_EQ(output.other_signal, SIGKILL);
}

// A reader along gets the output while the child still writes it; what it
// leaves unread is read after it, so the output is whole either way.
TEST(ReadAlong, GetsTheOutputAsItComesAndLeavesNoneOfItUnread) {
    const char* const script = "printf first; sleep 0.3; printf ' second'";
    std::string seen_early;
    const ChildOutput early =
        runShell(script, ChildLimits{std::chrono::seconds(5)}, [&seen_early](OutputFeed& feed) {
            while (feed.text.empty() && feed.more()) {
            }
            seen_early = feed.text;
        });
    EXPECT_EQ(seen_early, "first");
    EXPECT_EQ(early.text, "first second");
    size_t calls = 0;
    std::string seen_all;
    const ChildOutput all =
        runShell(script, ChildLimits{std::chrono::seconds(5)}, [&](OutputFeed& feed) {
            while (feed.more()) ++calls;
            seen_all = feed.text;
            if (feed.more()) ++calls;  // no more, ever after
        });
    EXPECT_EQ(seen_all, "first second");
    EXPECT_EQ(all.text, "first second");
    EXPECT_EQ(calls, 2U);
}

// A reader along that fails ends the child at once: the failure is not held
// up till the child's deadline.
TEST(ReadAlong, FailingEndsTheChildAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(runShell("printf x; exec sleep 30", ChildLimits{std::chrono::seconds(20)},
                          [](OutputFeed& feed) {
                              feed.more();
                              throw std::runtime_error("the reader failed");
                          }),
                 std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Of a reply of a gigabyte only the bytes kept are read: the child, its
// output closed, ends at once.
TEST(Keep, ReadsNoMoreThanItKeeps) {
    const auto start = std::chrono::steady_clock::now();
    const ChildOutput output = runProgram({CHILD_HELPER, "flood", "1000000000"},
                                          ChildLimits{std::chrono::seconds(10), 4096});
    EXPECT_EQ(output.text, std::string(4096, 'x'));
    EXPECT_FALSE(output.ended_by_deadline);
    // Its pipe closed before the wait, it did not block till the runner's
    // second of grace for a child that lingers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

// Standard error read along the output, before it and after it: the first
// bytes kept, the rest read and let go, so the child never blocks on it and
// ends of its own, whole.
TEST(Keep, KeepsTheFirstOfTheErrorsAndLetsTheRestGo) {
    const ChildLimits limits{std::chrono::seconds(10), SIZE_MAX, 6};
    for (const char* cmd :
         {"printf early >&2; head -c 3000000 /dev/zero >&2; printf out",
          "printf out; exec >&-; printf early >&2; head -c 3000000 /dev/zero >&2"}) {
        const ChildOutput output = runShell(cmd, limits);
        EXPECT_EQ(output.text, "out") << cmd;
        EXPECT_EQ(output.errors, std::string("early\0", 6)) << cmd;
        EXPECT_FALSE(output.ended_by_deadline) << cmd;
        EXPECT_EQ(output.other_signal, 0) << cmd;
    }
}

// The tool stopped (Ctrl-Z) past its child's deadline while the child
// answered and ended: once continued, the answer in the pipe is read, and
// counts.
TEST(ChildDeadline, AnswerInThePipeCountsAfterAStopPastTheDeadline) {
    countContinues();
    const ChildOutput output = runProgram(
        {"sh", "-c", "kill -STOP $PPID; printf ok; (sleep 0.5; kill -CONT $PPID) >/dev/null &"},
        ChildLimits{std::chrono::milliseconds(200)});
    EXPECT_FALSE(output.ended_by_deadline);
    EXPECT_EQ(output.text, "ok");
}

// Waits end with their child: after one, a blocking call elsewhere in the
// process is not cut short by anything of the runner's.
TEST(Misbehaving, NothingElseInTheProcessIsInterruptedAfterAChild) {
    EXPECT_EQ(exec({"printf", "x"}), "x");
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    std::thread writer([&ends] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(write(ends[1], "y", 1), 1);
    });
    char got = 0;
    const ssize_t count = read(ends[0], &got, 1);
    const int error = errno;
    writer.join();
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(count, 1) << std::strerror(error);
}

TEST(Misbehaving, NoChildIsLeftAZombie) {
    exec({CHILD_HELPER, "killed"});
    exec(std::vector<std::string>{"no-such-program-for-trelka-tests"});
    execShell(CHILD_HELPER " killed");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The descriptors a child may have: its standard three and whatever the test
// process itself lets children inherit; none of the runner's own.
std::set<std::string> inheritable() {
    std::set<std::string> fds = {"0", "1", "2"};
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fds.insert(std::to_string(fd));
    }
    return fds;
}

std::set<std::string> lines(const std::string& text) {
    std::set<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) result.insert(line);
    return result;
}

TEST(Misbehaving, NoDescriptorOfTheToolLeaksIntoChildren) {
    const std::set<std::string> allowed = inheritable();
    char folder[] = "/tmp/trelka-lock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", folder);
    const FileDescriptor turn = waitForEarlierRun(std::chrono::seconds(1));
    EXPECT_EQ(lines(exec({CHILD_HELPER, "fds"})), allowed);
    EXPECT_EQ(lines(execShell(CHILD_HELPER " fds")), allowed);
    // The lock alone, once it is handed on.
    std::set<std::string> with_lock = allowed;
    with_lock.insert(std::to_string(turn.get()));
    handToEveryChild(turn.get());
    EXPECT_EQ(lines(exec({CHILD_HELPER, "fds"})), with_lock);
    EXPECT_EQ(lines(execShell(CHILD_HELPER " fds")), with_lock);
    handToEveryChild(-1);
    std::filesystem::remove_all(folder);
}

// Runs `run` with the descriptor limit lowered to the next free descriptor, so
// no pipe can be made, and returns what it raised. The error is looked at only
// once the limit is back: the sanitizers need descriptors of their own for that.
template <typename Run>
std::exception_ptr raisedWithoutFreeDescriptors(Run run) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int next = dup(0);
    close(next);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(next);
    std::exception_ptr raised;
    if (setrlimit(RLIMIT_NOFILE, &low) == 0) {
        try {
            run();
        } catch (...) {
            raised = std::current_exception();
        }
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    return raised;
}

// The error says what failed, with the system's reason.
void expectRunnerError(const std::exception_ptr& raised) {
    ASSERT_TRUE(raised) << "no error raised";
    try {
        std::rethrow_exception(raised);
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), std::string("popen() failed!: ") + std::strerror(EMFILE));
    }
}

TEST(RunnerError, RaisedByBothFormsWhenNoPipeCanBeMade) {
#ifdef __SANITIZE_ADDRESS__
    // The error carries its code (std::system_error), and UBSan's check of
    // its construction while no descriptor is free needs a pipe of its own.
    GTEST_SKIP() << "needs descriptors the sanitizers take for themselves";
#endif
    expectRunnerError(raisedWithoutFreeDescriptors([] { execShell("true"); }));
    expectRunnerError(raisedWithoutFreeDescriptors([] { exec(std::vector<std::string>{"true"}); }));
}

// Refused by the system rather than not found: an argument longer than the
// kernel takes (E2BIG) is an error of the runner, not an empty reply.
TEST(RunnerError, RaisedWhenTheSystemRefusesTheArguments) {
    const std::vector<std::string> args = {"true", std::string(200000, 'x')};
    try {
        exec(args);
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), std::string("popen() failed!: ") + std::strerror(E2BIG));
    }
}

// A move that cannot be started is a refusal that gives the reason, not a
// hint that hyprctl is missing; the run goes on. Under --output it was
// echoed all the same: the echo says what the run tried.
TEST(RunnerError, MoveThatCannotBeStartedIsRefusedWithTheReason) {
#ifdef __SANITIZE_ADDRESS__
    // The move reads the error while no descriptor is free, and the
    // sanitizers' check of that call needs a pipe of its own.
    GTEST_SKIP() << "needs descriptors the sanitizers take for themselves";
#endif
    ::Run run{};
    run.compositor.echo.on = true;
    // The echo goes to descriptor 1 itself: a file here, for the test. A
    // command that never started is not echoed.
    const std::string echoed = writtenTo(STDOUT_FILENO, [&run] {
        EXPECT_FALSE(raisedWithoutFreeDescriptors([&run] { moveWindow(run, "0x1", 2); }));
    });
    EXPECT_EQ(echoed, "");
    EXPECT_EQ(run.tally.moves, 1);
    EXPECT_EQ(run.tally.refused, 1);
    EXPECT_EQ(run.tally.first_refusal,
              std::string("could not be started (popen() failed!: ") + std::strerror(EMFILE) + ")");
}

}  // namespace
