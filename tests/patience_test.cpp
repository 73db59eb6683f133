// The run's patience in milliseconds: the silence, counted from the last
// answer and from the tool's continue; the deadline handed to each attempt,
// which leaves room to ask again; the run limit; the pause between attempts;
// and the line each bound gives. The tools' bounds are these times 100 and
// more; the slow suite tries a few of them in real time.
#include "patience.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signals.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const Bounds quick{milliseconds(300), milliseconds(210), milliseconds(10000), milliseconds(25)};

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// An attempt that waits out the time it is given and gets no answer, as a
// hyprctl that hangs till its deadline; each limit it got is noted.
std::function<Attempt(milliseconds)> hanging(std::vector<milliseconds>& limits) {
    return [&limits](milliseconds limit) {
        limits.push_back(limit);
        std::this_thread::sleep_for(limit);
        return Attempt{std::nullopt, 0, true};
    };
}

Attempt answered(const char* text) { return Attempt{std::string(text), 0}; }

TEST(Patience, TheToolsChildDeadlineLeavesTheSilenceRoomToAskAgain) {
    const Bounds tools{};
    EXPECT_LT(tools.child + tools.pause, tools.silence);
    EXPECT_LT(tools.silence, tools.run);
    EXPECT_EQ(inSeconds(tools.silence), "30 seconds");
    EXPECT_EQ(inSeconds(tools.run), "600 seconds");
}

// A child that hangs till its deadline is asked again with what is left of
// the silence; then the run takes Hyprland for gone.
TEST(Patience, HangingAttemptIsAskedAgainWithWhatIsLeftOfTheSilence) {
    Patience patience{quick};
    std::vector<milliseconds> limits;
    const auto start = Clock::now();
    const Reply reply = untilAnswered(patience, hanging(limits));
    EXPECT_FALSE(reply.text);
    EXPECT_TRUE(reply.sent);
    ASSERT_EQ(limits.size(), 2U);
    EXPECT_EQ(limits[0], quick.child);
    EXPECT_GT(limits[1], milliseconds(0));
    EXPECT_LE(limits[1], quick.silence - quick.child - quick.pause + milliseconds(1));
    EXPECT_GE(since(start), quick.silence);
    // Sleeps overshoot on a busy machine: the bound is loose.
    EXPECT_LT(since(start), quick.silence + milliseconds(400));
    EXPECT_EQ(patience.ended, PatienceEnded::by_silence);
    EXPECT_EQ(whyGone(patience), "Hyprland did not answer for 0.3 seconds");
    EXPECT_EQ(whyGone(patience, "\"hyprctl clients\""),
              "Hyprland did not answer \"hyprctl clients\" for 0.3 seconds");
}

// The silence runs from the last answer, not from the run's start.
TEST(Patience, SilenceCountsFromTheLastAnswer) {
    Patience patience{quick};
    const auto start = Clock::now();
    const Reply first = untilAnswered(patience, [](milliseconds) {
        std::this_thread::sleep_for(milliseconds(200));
        return answered("ok");
    });
    ASSERT_EQ(first.text, std::optional<std::string>("ok"));
    const auto answer = Clock::now();
    std::vector<milliseconds> limits;
    untilAnswered(patience, hanging(limits));
    EXPECT_GE(since(answer), quick.silence);
    EXPECT_GE(since(start), milliseconds(500));
}

// A stop of the tool itself says nothing of Hyprland: the silence starts
// again at the continue.
TEST(Patience, ContinueOfTheToolStartsTheSilenceAgain) {
    countContinues();
    Patience patience{quick};
    const auto start = Clock::now();
    untilAnswered(patience, [](milliseconds) { return Attempt{}; });
    const milliseconds plain = since(start);

    bool continued = false;
    Patience stopped{quick};
    const auto again = Clock::now();
    untilAnswered(stopped, [&continued, again](milliseconds) {
        std::this_thread::sleep_for(milliseconds(20));
        if (!continued && Clock::now() - again >= milliseconds(150)) {
            raise(SIGCONT);
            continued = true;
        }
        return Attempt{};
    });
    EXPECT_LT(plain, milliseconds(150) + quick.silence);
    EXPECT_GE(since(again), milliseconds(150) + quick.silence);
}

// Answers that each come in time, but too slowly for the run to be done:
// the run limit ends it, and the line says so.
TEST(Patience, RunLimitEndsARunWhoseAnswersComeTooSlowly) {
    Patience patience{
        Bounds{milliseconds(300), milliseconds(210), milliseconds(500), milliseconds(25)}};
    const auto start = Clock::now();
    int answers = 0;
    while (untilAnswered(patience, [](milliseconds) {
               std::this_thread::sleep_for(milliseconds(120));
               return answered("ok");
           }).text) {
        ++answers;
    }
    // Five at most, fewer when the machine is busy: every one took 120 ms.
    EXPECT_GE(answers, 3);
    EXPECT_LE(answers, 5);
    EXPECT_GE(since(start), milliseconds(500));
    EXPECT_EQ(patience.ended, PatienceEnded::by_run_limit);
    EXPECT_EQ(whyGone(patience), "Hyprland answered too slowly to be done within 0.5 seconds");
}

// The last attempt before the run limit gets only what is left of it.
TEST(Patience, AttemptGetsNoMoreThanWhatIsLeftOfTheRun) {
    Patience patience{
        Bounds{milliseconds(300), milliseconds(210), milliseconds(100), milliseconds(25)}};
    std::vector<milliseconds> limits;
    untilAnswered(patience, hanging(limits));
    ASSERT_EQ(limits.size(), 1U);
    EXPECT_LE(limits[0], milliseconds(100));
    EXPECT_EQ(patience.ended, PatienceEnded::by_run_limit);
}

// A hyprctl that gives up at once is asked again a pause later, through the
// whole silence, which the pauses count toward.
TEST(Patience, AttemptsArePacedThroughTheSilence) {
    Patience patience{
        Bounds{milliseconds(300), milliseconds(210), milliseconds(10000), milliseconds(50)}};
    int attempts = 0;
    const auto start = Clock::now();
    untilAnswered(patience, [&attempts](milliseconds) {
        ++attempts;
        return Attempt{};
    });
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 7);
    EXPECT_GE(since(start), milliseconds(300));
}

// Once the patience has ended, nothing more is attempted.
TEST(Patience, NothingIsAttemptedOnceItHasEnded) {
    Patience patience{quick};
    patience.ended = PatienceEnded::by_silence;
    int attempts = 0;
    const Reply reply = untilAnswered(patience, [&attempts](milliseconds) {
        ++attempts;
        return answered("ok");
    });
    EXPECT_EQ(attempts, 0);
    EXPECT_FALSE(reply.text || reply.sent);
}

// What the attempts since the last answer say: the line names the true cause.
struct Cause {
    const char* name;
    std::function<Attempt(milliseconds)> attempt;
    bool sent;
    std::string line;
};

void PrintTo(const Cause& cause, std::ostream* out) { *out << cause.name; }

class Causes : public ::testing::TestWithParam<Cause> {};

TEST_P(Causes, LineNamesWhatTheAttemptsGot) {
    Patience patience{
        Bounds{milliseconds(200), milliseconds(100), milliseconds(10000), milliseconds(20)}};
    const Reply reply = untilAnswered(patience, GetParam().attempt);
    EXPECT_FALSE(reply.text);
    EXPECT_EQ(reply.sent, GetParam().sent);
    EXPECT_EQ(whyGone(patience), GetParam().line);
}

[[noreturn]] Attempt noSlot(milliseconds /*limit*/) {
    throw std::system_error(EAGAIN, std::generic_category(), "popen() failed!");
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, Causes,
    ::testing::Values(
        Cause{"Silence", [](milliseconds) { return Attempt{}; }, true,
              "Hyprland did not answer for 0.2 seconds"},
        Cause{"NoProcessSlot", noSlot, false,
              "could not start hyprctl for 0.2 seconds (Resource temporarily unavailable)"},
        Cause{"KilledEveryTime",
              [](milliseconds) {
                  return Attempt{std::nullopt, SIGKILL};
              },
              true, "hyprctl was ended by a signal (Killed) at every attempt for 0.2 seconds"},
        // One attempt that was not killed: Hyprland itself was silent.
        Cause{"KilledButOnce",
              [](milliseconds) {
                  static int count = 0;
                  return Attempt{std::nullopt, ++count == 2 ? 0 : SIGKILL};
              },
              true, "Hyprland did not answer for 0.2 seconds"},
        // The last attempt, cut short by the silence's end, is too short for
        // the killer to strike: its deadline does not make it a silence.
        Cause{"KilledThenCutShort",
              [](milliseconds limit) {
                  if (limit == milliseconds(100)) return Attempt{std::nullopt, SIGKILL};
                  std::this_thread::sleep_for(limit);
                  return Attempt{std::nullopt, 0, true};
              },
              true, "hyprctl was ended by a signal (Killed) at every attempt for 0.2 seconds"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Patience, StartFailureOtherThanAShortageGoesToTheCaller) {
    Patience patience{quick};
    EXPECT_THROW(untilAnswered(patience,
                               [](milliseconds) -> Attempt {
                                   throw std::system_error(EMFILE, std::generic_category(),
                                                           "popen() failed!");
                               }),
                 std::system_error);
}

// The README states the bounds as the tools have them: each sentence that
// gives one, and each line of the messages table that shows one.
TEST(Patience, TheReadmeStatesTheBoundsAsTheToolsHaveThem) {
    std::ifstream file(std::string(SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    const Bounds tools{};
    const std::string banner = std::to_string(tools.banner.count() / 1000);
    for (const std::string& said :
         {"each program it starts has " + inSeconds(tools.child) + " to end (" + banner +
              " for `hyprctl notify`",
          "a silence of " + inSeconds(tools.silence), "the whole run has " + inSeconds(tools.run),
          "takes no more for " + inSeconds(tools.drain),
          "waits up to " + inSeconds(tools.lock_wait) + " for the first",
          "Hyprland did not answer for " + inSeconds(tools.silence) + ": 1 of 3 moves",
          "done within " + inSeconds(tools.run),
          "could not start hyprctl for " + inSeconds(tools.silence),
          "trelka.lock after " + inSeconds(tools.lock_wait) + "; try again"}) {
        EXPECT_NE(readme.str().find(said), std::string::npos) << "README.md does not say: " << said;
    }
}

}  // namespace
