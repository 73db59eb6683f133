// Signal dispositions and masks: what the tool changes, and what it hands on
// to its children unchanged. They belong to the process, not to a run: the
// record of what the tool started with lives as long as the process.
#include "signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The mask and, of the signals the tool catches, the dispositions the tool
// started with.
struct Starting {
    bool recorded = false;
    pid_t tool = 0;  // the tool's own process, which a child is not
    sigset_t mask;
    int caught[NSIG];
    int caught_count = 0;
    struct sigaction action[NSIG];
    // Those of the caught signals that the tool found ignored: exec resets
    // a caught signal to its default, and only these need more.
    int ignored[NSIG];
    int ignored_count = 0;
    bool holding = false;  // the mask is not the starting one
    bool errors_on_terminal = false;
};

Starting record{};

// Whether the tool holds `signal` while windows move: every signal whose
// default action ends the process, real-time ones included, but SIGKILL,
// which nothing can hold, and the faults of the tool's own, which must end
// the run where they happen.
bool isHeld(int signal) {
    switch (signal) {
        case SIGKILL:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGABRT:
        case SIGTRAP:
        case SIGSYS:
        // Their default is to be ignored, to stop the process or to continue it.
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
        case SIGCONT:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            return false;
        default:
            return true;
    }
}

// The held signals the tool did not find blocked when it started: blocked
// only while the moves run. The C library keeps a few real-time signals for
// itself, and adds none of them to a set.
sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (isHeld(signal) && sigismember(&record.mask, signal) == 0) sigaddset(&signals, signal);
    }
    return signals;
}

volatile sig_atomic_t continues = 0;

// A child, until it runs its program, shares the tool's memory and may run
// this handler: only the tool's own continues count.
void countContinue(int /*signal*/) {
    if (getpid() == record.tool) continues = continues + 1;
}

}  // namespace

void recordStartingSignals() {
    if (record.recorded) return;
    pthread_sigmask(SIG_BLOCK, nullptr, &record.mask);
    record.errors_on_terminal = isatty(STDERR_FILENO) == 1;
    record.tool = getpid();
    record.recorded = true;
}

void countContinues() { catchSignal(SIGCONT, countContinue); }

int timesContinued() { return continues; }

void catchSignal(int signal, void (*handler)(int), bool restart) {
    recordStartingSignals();
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    if (sigaction(signal, &action, &before) != 0) {
        throw std::runtime_error(std::string("cannot catch signal ") + std::to_string(signal) +
                                 ": " + std::strerror(errno));
    }
    for (int index = 0; index < record.caught_count; ++index) {
        if (record.caught[index] == signal) return;
    }
    record.action[signal] = before;
    record.caught[record.caught_count++] = signal;
    if (before.sa_handler == SIG_IGN) record.ignored[record.ignored_count++] = signal;
}

// A run that cannot hold them could be cut between two moves: it says so
// before the first.
HeldTerminationSignals::HeldTerminationSignals() {
    const sigset_t signals = terminationSignals();
    const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    record.holding = error == 0;
    if (error != 0) {
        throw std::runtime_error(std::string("cannot hold back the termination signals: ") +
                                 std::strerror(error));
    }
}

HeldTerminationSignals::~HeldTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    record.holding = false;
}

// Only what the child needs: the ignored dispositions the tool changed, the
// mask while the tool holds signals back, SIGTTOU where it matters.
void restoreStartingSignals(bool tool_errors) {
    for (int index = 0; index < record.ignored_count; ++index) {
        const int signal = record.ignored[index];
        sigaction(signal, &record.action[signal], nullptr);
    }
    if (record.holding) sigprocmask(SIG_SETMASK, &record.mask, nullptr);
    // A child sits in a process group of its own, in the terminal's
    // background: with `stty tostop` its first line of error output would
    // stop it. Ignored, the line is written. No other output of its goes to
    // a terminal.
    if (!tool_errors || !record.errors_on_terminal) return;
    struct sigaction write_anyway {};
    write_anyway.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &write_anyway, nullptr);
}
