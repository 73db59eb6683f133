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
// started with; and the mask as the tool has set it since.
struct Starting {
    bool recorded = false;
    pid_t tool = 0;  // the tool's own process, which a child is not
    sigset_t mask;
    int caught[NSIG];
    int caught_count = 0;
    struct sigaction action[NSIG];
    sigset_t now;      // the process's mask
    sigset_t waiting;  // `now` but SIGCHLD: the mask inside the runner's waits
};

Starting record{};

void setMask(const sigset_t& mask) {
    record.now = mask;
    record.waiting = mask;
    sigdelset(&record.waiting, SIGCHLD);
}

// Every signal from outside whose default action ends the process. A fault
// of the tool's own (SIGSEGV, SIGABRT, ...) is not among them: it must end
// the run where it happens.
const int termination_signals[] = {SIGTERM, SIGINT, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                   SIGALRM, SIGIO,  SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR};

// Those of them the tool did not find blocked when it started: blocked only
// while the moves run.
sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : termination_signals) {
        if (sigismember(&record.mask, signal) == 0) sigaddset(&signals, signal);
    }
    return signals;
}

// Adds `signals` to the process's mask, or with `block` false takes them out.
int changeMask(const sigset_t& signals, bool block) {
    sigset_t mask = record.now;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&signals, signal) != 1) continue;
        if (block) {
            sigaddset(&mask, signal);
        } else {
            sigdelset(&mask, signal);
        }
    }
    const int error = pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (error == 0) setMask(mask);
    return error;
}

volatile sig_atomic_t continues = 0;

// A child, until it runs its program, shares the tool's memory and may run
// this handler: only the tool's own continues count.
void countContinue(int /*signal*/) {
    if (getpid() == record.tool) continues = continues + 1;
}

// Does nothing: a child's end only has to end the runner's wait.
void childEnded(int /*signal*/) {}

}  // namespace

void recordStartingSignals() {
    if (record.recorded) return;
    pthread_sigmask(SIG_BLOCK, nullptr, &record.mask);
    setMask(record.mask);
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
}

void watchChildren() {
    static bool watching = false;
    if (watching) return;
    catchSignal(SIGCHLD, childEnded, false);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const int error = changeMask(child, true);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot watch for the end of children: ") +
                                 std::strerror(error));
    }
    watching = true;
}

const sigset_t& waitingMask() { return record.waiting; }

// A run that cannot hold them could be cut between two moves: it says so
// before the first.
HeldTerminationSignals::HeldTerminationSignals() {
    const int error = changeMask(terminationSignals(), true);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot hold back the termination signals: ") +
                                 std::strerror(error));
    }
}

HeldTerminationSignals::~HeldTerminationSignals() { changeMask(terminationSignals(), false); }

// Only what the child needs: the few dispositions the tool changed, then the
// mask, then SIGTTOU.
void restoreStartingSignals() {
    for (int index = 0; index < record.caught_count; ++index) {
        const int signal = record.caught[index];
        sigaction(signal, &record.action[signal], nullptr);
    }
    sigprocmask(SIG_SETMASK, &record.mask, nullptr);
    // A child sits in a process group of its own, in the terminal's
    // background: with `stty tostop` its first line of error output would
    // stop it. Ignored, the line is written.
    struct sigaction write_anyway {};
    write_anyway.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &write_anyway, nullptr);
}
