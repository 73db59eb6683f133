// The seam to Hyprland: what a reply means, and each request asked again,
// within the run's patience, while Hyprland does not answer or a hyprctl is
// killed, hangs or floods.
#include "compositor.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "fake_hyprctl.h"
#include "support.h"

namespace {

// Whole runs through the seam, with a hyprctl that misbehaves.
class Seam : public ToolTest {};

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const Bounds quick{milliseconds(300), milliseconds(210), milliseconds(10000), milliseconds(25)};

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// A hyprctl that hangs once is ended at the child's deadline and asked
// again, in time: the move is made.
TEST(Compositor, MoveThatHangsOnceIsMadeWhenAskedAgain) {
    const FakeHyprctl hyprctl(
        "echo x >> \"$(dirname \"$0\")/calls\"\n"
        "[ \"$(wc -l < \"$(dirname \"$0\")/calls\")\" -gt 1 ] || exec sleep 10\necho ok");
    // Time enough for the second attempt on a busy machine: it starts three
    // processes, and must not be taken for a hang too.
    Compositor compositor{Patience{
        Bounds{milliseconds(3000), milliseconds(800), milliseconds(10000), milliseconds(25)}}};
    EXPECT_EQ(moveWindowTo(compositor, "0x1", 2).outcome, MoveAnswer::moved);
    EXPECT_EQ(hyprctl.calls(), 2);
    EXPECT_EQ(compositor.patience.ended, PatienceEnded::not_yet);
}

// Something kills every hyprctl of the move: the line says so, not that
// Hyprland was silent.
TEST(Compositor, HyprctlKilledAtEveryAttemptIsNamedAsThat) {
    const FakeHyprctl hyprctl("kill -KILL $$");
    // Each attempt has time to be killed on a busy machine, not ended by its
    // deadline first.
    Compositor compositor{Patience{
        Bounds{milliseconds(600), milliseconds(500), milliseconds(10000), milliseconds(25)}}};
    EXPECT_EQ(moveWindowTo(compositor, "0x1", 2).outcome, MoveAnswer::unanswered);
    EXPECT_EQ(whyGone(compositor.patience),
              "hyprctl was ended by a signal (Killed) at every attempt for 0.6 seconds");
}

// A move whose hyprctl hangs is ended at the child's deadline and asked
// again; the silence then ends the run's patience.
TEST(Compositor, MoveThatHangsIsEndedAtItsDeadlineAndAskedAgain) {
    const FakeHyprctl hyprctl("echo x >> \"$(dirname \"$0\")/calls\"; exec sleep 10");
    Compositor compositor{Patience{quick}};
    const auto start = Clock::now();
    const MoveAnswer answer = moveWindowTo(compositor, "0x1", 2);
    EXPECT_EQ(answer.outcome, MoveAnswer::unanswered);
    EXPECT_GE(hyprctl.calls(), 1);
    EXPECT_LE(hyprctl.calls(), 2);
    EXPECT_LT(since(start), quick.silence + milliseconds(400));
    EXPECT_EQ(whyGone(compositor.patience), "Hyprland did not answer for 0.3 seconds");
}

// Every move is answered, each late, and all of them together too late.
TEST(Compositor, SlowAnswersEndAtTheRunLimit) {
    const FakeHyprctl hyprctl("sleep 0.1; echo ok");
    // A deadline and a silence a busy machine's slow answer still meets:
    // only the run limit may end it.
    Compositor compositor{Patience{
        Bounds{milliseconds(1000), milliseconds(600), milliseconds(450), milliseconds(25)}}};
    int moved = 0;
    while (moveWindowTo(compositor, "0x1", 2).outcome == MoveAnswer::moved) ++moved;
    EXPECT_GE(moved, 1);
    EXPECT_LE(moved, 4);
    EXPECT_EQ(whyGone(compositor.patience),
              "Hyprland answered too slowly to be done within 0.45 seconds");
}

// A hyprctl that leaves a job in the background, which holds the pipe open
// after its answer: the answer counts once hyprctl has ended.
TEST_F(Seam, AnswerCountsThoughAJobOfTheChildHoldsThePipe) {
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
TEST_F(Seam, OkWithTrailingWhiteSpaceIsOk) {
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
TEST_F(Seam, KilledHyprctlIsAskedAgain) {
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
TEST_F(Seam, FloodingReplyIsNotKept) {
    desktop({window("x", 2), window("z", 5)});
    extra_env = {"FAKE_HYPRCTL_REPLY_BYTES=10"};
    const Result small = run("trelka", {"2", "5"});
    extra_env = {"FAKE_HYPRCTL_REPLY_BYTES=100000000"};
    const Result flood = run("trelka", {"2", "5"});
    EXPECT_EQ(flood.status, 1);
    EXPECT_LT(flood.seconds, 5);
    EXPECT_LT(flood.max_rss_kib, small.max_rss_kib + 20L * 1024);
}

}  // namespace
