// Signal dispositions and masks: what the tool changes, and what it hands on
// to its children unchanged. They belong to the process, not to a run: the
// record of what the tool started with lives as long as the process.
#include "signals.h"

#include <csignal>
#include <initializer_list>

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

// Those of them the tool did not find blocked when it started: blocked only
// while the moves run.
sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigismember(&starting().mask, signal) == 0) sigaddset(&signals, signal);
    }
    return signals;
}

}  // namespace

void catchSignal(int signal, void (*handler)(int), bool restart) {
    Starting& record = starting();
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(signal, &action, &before);
    if (sigismember(&record.caught, signal) == 1) return;
    record.action[signal] = before;
    sigaddset(&record.caught, signal);
}

void holdTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void releaseTerminationSignals() {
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
}
