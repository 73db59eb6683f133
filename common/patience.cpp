// Asking again until Hyprland answers, within the run's bounds. hyprctl itself
// gives up after 5 s with "Hyprland IPC didn't respond in time"; a request that
// timed out may still be carried out late, or never. Every request of the
// tools is idempotent, so asking again is safe.
#include "patience.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "signals.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;

// A start that failed for want of a process slot or memory may pass.
bool passingShortage(const std::system_error& error) {
    return error.code().value() == EAGAIN || error.code().value() == ENOMEM;
}

}  // namespace

TimeLeft timeLeft(Patience& patience) {
    if (timesContinued() != patience.continued) {
        patience.continued = timesContinued();
        patience.last_answer = Clock::now();
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point silence_ends = patience.last_answer + patience.bounds.silence;
    const Clock::time_point run_ends = patience.started + patience.bounds.run;
    if (run_ends < silence_ends) return {run_ends - now, PatienceEnded::by_run_limit};
    return {silence_ends - now, PatienceEnded::by_silence};
}

std::optional<milliseconds> nextAttempt(Patience& patience) {
    if (patience.ended != PatienceEnded::not_yet) return std::nullopt;
    const TimeLeft left = timeLeft(patience);
    if (left.time <= Clock::duration::zero()) {
        patience.ended = left.bound;
        return std::nullopt;
    }
    return std::min(patience.bounds.child, std::chrono::ceil<milliseconds>(left.time));
}

bool noteAttempt(Patience& patience, const Attempt& attempt, milliseconds limit) {
    Unanswered& why = patience.since_answer;
    if (attempt.answer) {
        patience.last_answer = Clock::now();
        why = Unanswered{};
        return true;
    }
    // The last attempt gets what is left of the patience, maybe too little
    // for hyprctl to start: its deadline then says nothing of the cause.
    if (attempt.ended_by_deadline && limit < patience.bounds.child) return false;
    ++why.started;
    if (attempt.signal != 0) {
        ++why.killed;
        why.last_signal = attempt.signal;
    }
    return false;
}

void noteFailedStart(Patience& patience) {
    try {
        throw;
    } catch (const std::system_error& error) {
        if (!passingShortage(error)) throw;
        ++patience.since_answer.failed_starts;
        patience.since_answer.last_start_error = error.code().value();
    }
}

void pauseBetweenAttempts(const Patience& patience) {
    std::this_thread::sleep_for(patience.bounds.pause);
}

void leaveOut(Patience& patience, Clock::duration waited) {
    patience.started += waited;
    patience.last_answer += waited;
}

// The attempts since the last answer say which: every one that started was
// ended by a signal, or none could start at all; otherwise Hyprland was silent.
std::string whyGone(const Patience& patience, const std::string& request) {
    if (patience.ended == PatienceEnded::by_run_limit) {
        return "Hyprland answered too slowly to be done within " + inSeconds(patience.bounds.run);
    }
    const std::string silence = " for " + inSeconds(patience.bounds.silence);
    const std::string asked = request.empty() ? "hyprctl" : request;
    const Unanswered& why = patience.since_answer;
    if (why.started == 0 && why.failed_starts > 0) {
        return "could not start " + asked + silence + " (" + std::strerror(why.last_start_error) +
               ")";
    }
    if (why.started > 0 && why.killed == why.started) {
        return asked + " was ended by a signal (" + strsignal(why.last_signal) +
               ") at every attempt" + silence;
    }
    return "Hyprland did not answer" + (request.empty() ? "" : " " + request) + silence;
}
