// Signal dispositions and masks: what the tool changes, and what it hands on
// to its children unchanged. They belong to the process, not to a run: the
// record of what the tool started with lives as long as the process.
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

// The mask and, of the signals the tool catches, the dispositions the tool
// started with.
struct Starting {
    sigset_t mask;
    sigset_t caught;
    struct sigaction action[NSIG];
};

// Taken at the first call, before the tool changes anything: catchSignal()
// is the first thing a run does with its signals.
Starting& starting() {
    static Starting record = [] {
        Starting first{};
        pthread_sigmask(SIG_BLOCK, nullptr, &first.mask);
        sigemptyset(&first.caught);
        return first;
    }();
    return record;
}

// Every signal from outside whose default action ends the process; SIGALRM
// is the runner's clock. A fault of the tool's own (SIGSEGV, SIGABRT, ...)
// is not among them: it must end the run where it happens.
const int termination_signals[] = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                   SIGIO,   SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR};

// Those of them the tool did not find blocked when it started: blocked only
// while the moves run.
sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : termination_signals) {
        if (sigismember(&starting().mask, signal) == 0) sigaddset(&signals, signal);
    }
    return signals;
}

volatile sig_atomic_t continues = 0;

void countContinue(int /*signal*/) { continues = continues + 1; }

}  // namespace

void countContinues() { catchSignal(SIGCONT, countContinue); }

int timesContinued() { return continues; }

void catchSignal(int signal, void (*handler)(int), bool restart) {
    Starting& record = starting();
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    if (sigaction(signal, &action, &before) != 0) {
        throw std::runtime_error(std::string("cannot catch signal ") + std::to_string(signal) +
                                 ": " + std::strerror(errno));
    }
    if (sigismember(&record.caught, signal) == 1) return;
    record.action[signal] = before;
    sigaddset(&record.caught, signal);
}

// A run that cannot hold them could be cut between two moves: it says so
// before the first.
HeldTerminationSignals::HeldTerminationSignals() {
    const sigset_t signals = terminationSignals();
    const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot hold back the termination signals: ") +
                                 std::strerror(error));
    }
}

HeldTerminationSignals::~HeldTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// The record exists by now: every child comes after the runner's first catchSignal().
void restoreStartingSignals() {
    const Starting& record = starting();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&record.caught, signal) == 1) {
            sigaction(signal, &record.action[signal], nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &record.mask, nullptr);
    // A child sits in a process group of its own, in the terminal's
    // background: with `stty tostop` its first line of error output would
    // stop it. Ignored, the line is written.
    struct sigaction write_anyway {};
    write_anyway.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &write_anyway, nullptr);
}
