// The command runner: what comes back, what does not, and how it fails.
#include "exec.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ShellCase {
    const char* cmd;
    std::string expected;
};

void PrintTo(const ShellCase& shell, std::ostream* out) { *out << shell.cmd; }

class ShellForm : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellForm, ReturnsExactlyWhatTheCommandPrinted) {
    EXPECT_EQ(exec(GetParam().cmd), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ShellForm,
    ::testing::Values(ShellCase{"printf abc", "abc"}, ShellCase{"true", ""},
                      ShellCase{"printf 'x\\n'; exit 3", "x\n"},
                      ShellCase{"echo hidden >&2; printf shown", "shown"},
                      ShellCase{"printf 'a\\000b\\n'", std::string("a\0b\n", 4)},
                      ShellCase{"printf '%300s\\n' '' | tr ' ' y", std::string(300, 'y') + "\n"},
                      ShellCase{"printf one | cat; printf ' two'", "one two"},
                      ShellCase{"no-such-program-for-trelka-tests", ""}));

TEST(ArgumentVectorForm, PassesEachArgumentUnchanged) {
    const std::vector<std::string> tricky = {
        "a b", "it's \"quoted\"", "x;rm -rf /", "$(id)", "`id`", "*", ""};
    std::vector<std::string> args = {"printf", "[%s]\\n"};
    args.insert(args.end(), tricky.begin(), tricky.end());
    std::string expected;
    for (const std::string& arg : tricky) expected += "[" + arg + "]\n";
    EXPECT_EQ(exec(args), expected);
}

TEST(ArgumentVectorForm, ReturnsOutputWhateverTheExitStatus) {
    EXPECT_EQ(exec({"sh", "-c", "printf 'x\\n'; exit 3"}), "x\n");
    EXPECT_EQ(exec({"sh", "-c", "printf partial; kill -9 $$"}), "partial");
}

TEST(ArgumentVectorForm, ReadsLongOutputWhole) {
    const std::string big = exec({"head", "-c", "3000000", "/dev/zero"});
    EXPECT_EQ(big, std::string(3000000, '\0'));
}

TEST(ArgumentVectorForm, ProgramThatCannotBeStartedGivesEmptyText) {
    EXPECT_EQ(exec({"no-such-program-for-trelka-tests", "x"}), "");
    EXPECT_EQ(exec({"/etc/hostname"}), "");  // exists, but is not executable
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

void expectRunnerError(const std::exception_ptr& raised) {
    ASSERT_TRUE(raised) << "no error raised";
    try {
        std::rethrow_exception(raised);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "popen() failed!");
    }
}

TEST(RunnerError, RaisedByBothFormsWhenNoPipeCanBeMade) {
    expectRunnerError(raisedWithoutFreeDescriptors([] { exec("true"); }));
    expectRunnerError(raisedWithoutFreeDescriptors([] { exec(std::vector<std::string>{"true"}); }));
}

}  // namespace
