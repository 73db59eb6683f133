// One window's move and the line of what went wrong: refusals, a hyprctl
// that cannot be started, no memory or no process slot, a refused park.
#include "moves.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "fake_hyprctl.h"
#include "full_pipe.h"
#include "scoped_env.h"

namespace {

// While it is not 0, the next allocation of this size or more fails, once:
// the dispatch a move builds is one.
size_t failing_allocations_from = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (failing_allocations_from != 0 && size >= failing_allocations_from) {
        failing_allocations_from = 0;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Both forms, as a sanitizer's runtime replaces both.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

namespace {

TEST(MoveWindow, HyprctlThatCannotBeStartedIsARefusal) {
    ::Run run{};
    {
        const ScopedEnv scoped("PATH", "/nonexistent-for-trelka-tests");
        moveWindow(run, "0x1", 2);
    }
    EXPECT_EQ(run.tally.moves, 1);
    EXPECT_EQ(run.tally.refused, 1);
    EXPECT_EQ(run.tally.first_refusal, "could not be started (hyprctl: No such file or directory)");
}

// A hyprctl that ran and wrote nothing got no "ok".
TEST(MoveWindow, EmptyReplyIsARefusal) {
    const FakeHyprctl silent("exit 1");
    ::Run run{};
    moveWindow(run, "0x1", 2);
    EXPECT_EQ(run.tally.first_refusal, "got an empty reply");
}

// Out of memory at the second move: that move is refused with the reason,
// and the report still says what moved and what did not.
TEST(MoveWindow, RunningOutOfMemoryRefusesThatMoveAndTheTallyStands) {
    char folder[] = "/tmp/trelka-memory-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string hyprctl = std::string(folder) + "/hyprctl";
    std::ofstream(hyprctl) << "#!/bin/sh\necho ok\n";
    chmod(hyprctl.c_str(), 0755);
    ::Run run{};
    {
        const ScopedEnv path("PATH", folder);
        moveWindow(run, "0x1", 2);
        failing_allocations_from = 64;
        moveWindow(run, "0x2", 2);
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.tally.moves, 2);
    EXPECT_EQ(whatWentWrong(run),
              "1 of 2 moves were refused; the first could not be started (out of "
              "memory); not moved: \"0x2\"");
}

// No process slot for a while (the user's limit reached, EAGAIN): the move is
// asked again, and made once a slot is free. Run in a child process of the
// test, as a user the limit applies to (root's is not enforced).
TEST(MoveWindow, StartThatFailsForWantOfAProcessSlotIsAskedAgain) {
    char folder[] = "/tmp/trelka-slots-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    chmod(folder, 0755);
    const std::string hyprctl = std::string(folder) + "/hyprctl";
    std::ofstream(hyprctl) << "#!/bin/sh\necho ok\n";
    chmod(hyprctl.c_str(), 0755);
    const pid_t child = fork();
    if (child == 0) {
        // A folder and a user that the limit applies to, whoever runs the tests.
        if (chdir("/") != 0) _exit(2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const ScopedEnv path("PATH", folder);
        ::Run run{};
        rlimit slots{};
        getrlimit(RLIMIT_NPROC, &slots);
        // Made before the limit, which counts threads too.
        std::thread freeSlots([slots] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            setrlimit(RLIMIT_NPROC, &slots);
        });
        const rlimit none{0, slots.rlim_max};
        setrlimit(RLIMIT_NPROC, &none);
        const auto start = std::chrono::steady_clock::now();
        moveWindow(run, "0x1", 2);
        // It waited for the slot: at least one start failed meanwhile.
        const bool waited =
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300);
        freeSlots.join();
        _exit(run.tally.refused == 0 && run.tally.moves == 1 && waited ? 0 : 1);
    }
    int status = -1;
    // The runner's clock, started by an earlier test of this process, ticks.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// An echo whose reader stopped reading ends after the run's drain, and every
// move is still made.
TEST(MoveWindow, EchoToAReaderThatStoppedEndsAndTheMovesGoOn) {
    const FakeHyprctl answering("echo ok");
    const std::array<int, 2> ends = fullPipe();
    Bounds bounds;
    bounds.drain = std::chrono::milliseconds(100);
    ::Run run{Compositor{Patience{bounds}, Echo{true}}};
    const int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    moveWindow(run, "0x1", 2);
    moveWindow(run, "0x2", 2);
    // The run's drain, not the tools' own 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(ends[0]);
    close(ends[1]);
    EXPECT_TRUE(run.compositor.echo.failed);
    EXPECT_EQ(run.tally.moves, 2);
    EXPECT_EQ(whatWentWrong(run), "");
}

// The line names the first five windows not moved, then how many more.
TEST(WhatWentWrong, NamesTheFirstFiveAndCountsTheRest) {
    const FakeHyprctl refusing("echo 'Window not found'");
    ::Run run{};
    for (const char* address : {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x7"}) {
        moveWindow(run, address, 2);
    }
    EXPECT_EQ(whatWentWrong(run),
              "7 of 7 moves were refused; the first reply was \"Window not found\"; not moved: "
              "\"0x1\", \"0x2\", \"0x3\", \"0x4\", \"0x5\" and 2 more");
}

// A silence long enough for every quick answer on a busy machine.
const Bounds quick{std::chrono::milliseconds(1500), std::chrono::milliseconds(700),
                   std::chrono::milliseconds(10000), std::chrono::milliseconds(25)};

// Hyprland goes silent at the focus: every move was made, and the line says
// that the focus was not.
TEST(WhatWentWrong, SilenceAtTheFocusSaysSo) {
    const FakeHyprctl no_focus(R"(case "$1 $2" in
        "activeworkspace -j") echo '{"id":2}' ;;
        "dispatch focuswindow") exec sleep 10 ;;
        *) echo ok ;;
    esac)");
    ::Run run{Compositor{Patience{quick}}};
    noteWindows(run, {ListedWindow{"0xa1", 2, 0, false}, ListedWindow{"0xb1", 5, 1, false}});
    moveAll(run, {"0xa1"}, 5);
    moveAll(run, {"0xb1"}, 2);
    focusAfterMoves(run);
    EXPECT_EQ(whatWentWrong(run),
              "Hyprland did not answer for 1.5 seconds: 2 of 2 moves were made, but not the focus");
}

// Silent from the first move after the park on: the line names what moved,
// what did not, and the window the park still holds.
TEST(WhatWentWrong, SilenceAfterTheParkNamesThePark) {
    const FakeHyprctl silent_after_park(R"(case "$3" in
        name:*) echo ok ;;
        *) exec sleep 10 ;;
    esac)");
    ::Run run{Compositor{Patience{quick}}};
    noteWindows(run, {ListedWindow{"0xa1", 2, -1, false}, ListedWindow{"0xa2", 2, -1, false},
                      ListedWindow{"0xb1", 5, -1, true}});
    parkCovering(run, {"0xb1"}, 5, {"0xa1", "0xa2"});
    moveAll(run, {"0xa1", "0xa2"}, 5);
    moveAll(run, {"0xb1"}, 2);
    EXPECT_EQ(whatWentWrong(run),
              "Hyprland did not answer for 1.5 seconds: 1 of 4 moves were made; no answer to the "
              "move of \"0xa1\"; not moved: \"0xa2\", \"0xb1\"; out of sight till the next run "
              "brings them back: \"0xb1\" on trelka-park-5");
}

// A park that hyprctl answered with anything but "ok" may have been made:
// the window is taken for maybe on the park, its return is sent all the
// same, and once that is made nothing is left to say.
TEST(ParkCovering, ParkNotAnsweredOkMayHaveBeenMade) {
    for (const char* reply : {"error: no such workspace", "o", " ok", "\\nok", "OK", "ok\\v",
                              "\\357\\273\\277ok", ""}) {
        const FakeHyprctl odd_parks(std::string(R"(case "$3" in name:*) printf ')") + reply +
                                    R"(' ; exit 1 ;; *) echo ok ;; esac)");
        ::Run run{};
        noteWindows(run, {ListedWindow{"0xb1", 5, -1, true}, ListedWindow{"0xa1", 2, -1, false}});
        parkCovering(run, {"0xb1"}, 5, {"0xa1"});
        EXPECT_EQ(run.parks.maybe, (std::map<std::string, int>{{"0xb1", 5}})) << reply;
        EXPECT_EQ(run.tally.moves, 0) << reply;
        moveAll(run, {"0xa1"}, 5);
        unpark(run, 5);
        EXPECT_EQ(whatWentWrong(run), "") << reply;
        // 0xa1's move and 0xb1's return.
        EXPECT_EQ(run.tally.moves, 2) << reply;
    }
}

// A park never sent (no hyprctl could start) leaves the window where it was.
TEST(ParkCovering, ParkNeverSentIsNotNotedAsParked) {
    ::Run run{};
    noteWindows(run, {ListedWindow{"0xb1", 5, -1, true}, ListedWindow{"0xa1", 2, -1, false}});
    {
        const ScopedEnv path("PATH", "/nonexistent-for-trelka-tests");
        parkCovering(run, {"0xb1"}, 5, {"0xa1"});
        // No return to send.
        unpark(run, 5);
    }
    EXPECT_TRUE(run.parks.windows.empty());
    EXPECT_TRUE(run.parks.maybe.empty());
    EXPECT_EQ(run.tally.moves, 0);
}

// A park whose return is refused names where the window may be.
TEST(WhatWentWrong, RefusedReturnOfAParkNotAnsweredOkNamesThePark) {
    const FakeHyprctl refusing(R"(echo 'Window not found')");
    ::Run run{};
    noteWindows(run, {ListedWindow{"0xb1", 5, -1, true}, ListedWindow{"0xa1", 2, -1, false}});
    parkCovering(run, {"0xb1"}, 5, {"0xa1"});
    unpark(run, 5);
    EXPECT_EQ(whatWentWrong(run),
              "1 of 1 moves were refused; the first reply was \"Window not found\"; not moved: "
              "\"0xb1\"; \"0xb1\" may be on trelka-park-5 till the next run brings it back");
}

}  // namespace
