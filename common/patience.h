// The run's patience with Hyprland: how long a silence may last, how long one
// hyprctl may take, the most a run waits in all, the pause between two
// attempts; and the clock that asks again, attempt after attempt, until an
// answer comes or one of those bounds ends the run's patience.
#pragma once

#include <chrono>
#include <optional>
#include <string>

using std::chrono::milliseconds;

/// The bounds of a run's patience, and of its waits for an earlier run and
/// for its own reader. The tools use the defaults; a test gives its own, in
/// milliseconds.
struct Bounds {
    // No answer to any request for this long: Hyprland is taken to be gone.
    milliseconds silence{30000};
    // One request: a busy compositor answers late, well past hyprctl's own
    // 5 s (13 s has been seen), and a hanging one still leaves the silence
    // room to ask again.
    milliseconds child{21000};
    // All of a run's answers, however slowly they come: a desktop of a few
    // dozen windows still gets every move.
    milliseconds run{600000};
    // Between two attempts, so that a hyprctl that gives up at once is not
    // started hundreds of times.
    milliseconds pause{250};
    // For an earlier run to end: long enough for any earlier run to finish
    // its moves, short enough that a key binding never seems to hang.
    milliseconds lock_wait{3000};
    // For a line's reader: one that has taken nothing for this long has
    // stopped reading, and the echo ends.
    milliseconds drain{3000};
    // For the banner of a failed run: it never holds the run long.
    milliseconds banner{3000};
    // A window list that comes back blank only after this long is hyprctl's
    // own 5 s wait for a silent Hyprland, its words refused by gojq, and is
    // asked again; a missing program makes it blank at once.
    milliseconds blank_list{4000};
};

/// Why the attempts since the last answer got none, for the run's line: the
/// attempts started, those of them a signal ended (the last signal), and the
/// starts that failed for want of a process slot or memory (the last reason).
struct Unanswered {
    int started = 0;
    int killed = 0;
    int last_signal = 0;
    int failed_starts = 0;
    int last_start_error = 0;
};

/// Which bound ended the run's patience, if one has.
enum class PatienceEnded { not_yet, by_silence, by_run_limit };

/// One run's patience, from its start.
struct Patience {
    Bounds bounds{};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // The last answer (or the start, or the tool's last continue after a stop).
    std::chrono::steady_clock::time_point last_answer = started;
    int continued = 0;  // the tool's continues after a stop, as last seen
    Unanswered since_answer{};
    PatienceEnded ended = PatienceEnded::not_yet;
};

/// The time left before the first of the silence and the run limit ends, and
/// which one that is. A stop of the tool itself (Ctrl-Z) says nothing of the
/// compositor: the silence counts from the continue.
struct TimeLeft {
    std::chrono::steady_clock::duration time;
    PatienceEnded bound;
};
TimeLeft timeLeft(Patience& patience);

/// What one attempt got: the answer, if it is one; the signal that ended its
/// child, if the runner did not send it (0: none); whether its deadline ended it.
struct Attempt {
    std::optional<std::string> answer;
    int signal = 0;
    bool ended_by_deadline = false;
};

/// What a request got back, and whether any attempt reached hyprctl at all:
/// a request whose every start failed was never sent.
struct Reply {
    std::optional<std::string> text;
    bool sent = false;
};

/// The time the next attempt may take: the child's bound, or less when the
/// patience ends sooner; nothing once it has ended, and then it says which
/// bound ended it.
std::optional<milliseconds> nextAttempt(Patience& patience);

/// Notes what an attempt that could take `limit` got, and returns whether that
/// is an answer.
bool noteAttempt(Patience& patience, const Attempt& attempt, milliseconds limit);

/// Inside a catch block: notes a start that failed for want of a process
/// slot or memory (std::system_error EAGAIN or ENOMEM), which may pass, and
/// throws any other exception on.
void noteFailedStart(Patience& patience);

/// Waits the pause between two attempts.
void pauseBetweenAttempts(const Patience& patience);

/// What `attempt` gets back, attempted again after each pause while it gets
/// no answer, until the patience ends; from then on nothing more is
/// attempted. `attempt` takes the time it may take and returns an Attempt.
template <typename Attempting>
Reply untilAnswered(Patience& patience, Attempting attempt) {
    Reply reply;
    while (const std::optional<milliseconds> limit = nextAttempt(patience)) {
        try {
            Attempt got = attempt(*limit);
            reply.sent = true;
            if (noteAttempt(patience, got, *limit)) {
                reply.text = std::move(got.answer);
                return reply;
            }
        } catch (...) {
            noteFailedStart(patience);
        }
        pauseBetweenAttempts(patience);
    }
    return reply;
}

/// Takes `waited` off both clocks: time the tool spent on something of its
/// own (writing to a slow reader) is not Hyprland's.
void leaveOut(Patience& patience, std::chrono::steady_clock::duration waited);

/// Why the patience ended, for the run's line: "Hyprland did not answer for
/// 30 seconds", "could not start hyprctl for 30 seconds (Resource temporarily
/// unavailable)", ... `request` names what was asked, if not a dispatch.
std::string whyGone(const Patience& patience, const std::string& request = "");
