// Signal dispositions and masks: what the tool changes, and what it hands on
// to its children unchanged.
#include "signals.h"

#include <csignal>
#include <initializer_list>

namespace {

sigset_t currentMask() {
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// Taken before main, when nothing has changed it yet.
const sigset_t starting_mask = currentMask();

// The dispositions the tool started with, of the signals it catches.
struct Starting {
    sigset_t caught;
    struct sigaction action[NSIG];
};
Starting starting = [] {
    Starting empty{};
    sigemptyset(&empty.caught);
    return empty;
}();

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

}  // namespace

void catchSignal(int signal, void (*handler)(int), bool restart) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(signal, &action, &before);
    if (sigismember(&starting.caught, signal) == 1) return;
    starting.action[signal] = before;
    sigaddset(&starting.caught, signal);
}

void holdTerminationSignals() {
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Only those the tool did not find blocked when it started: they stay so.
void releaseTerminationSignals() {
    sigset_t signals = terminationSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigismember(&starting_mask, signal) == 1) sigdelset(&signals, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void restoreStartingSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&starting.caught, signal) == 1) {
            sigaction(signal, &starting.action[signal], nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &starting_mask, nullptr);
}
