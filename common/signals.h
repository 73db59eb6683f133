// The tool's signals: the ones it catches, the termination signals it holds
// back while windows move, and the state every child starts with instead.
#pragma once

/// Records the mask the tool started with, which every child gets back: the
/// first thing a run does with its signals. A later call changes nothing.
void recordStartingSignals();

/// Catches `signal` with `handler`. With `restart`, an interrupted call goes
/// on (SA_RESTART); without, it fails with EINTR. Records the disposition the
/// tool started with, which every child gets back. The handler may run in a
/// new child before it runs its program, in the tool's memory: it must do
/// nothing there, or tell the two apart.
void catchSignal(int signal, void (*handler)(int), bool restart = true);

/// The termination signals held back while it lives: every signal whose
/// default action ends the process (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1,
/// the real-time ones, ...) but SIGKILL and the faults of the tool's own
/// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS): from the
/// first move on, a run told to stop still makes every move it started and
/// the focus after them. When it goes, a held signal acts as it was sent
/// to: by default it ends the process there, as the signal asked, so that
/// the parent sees it. Its owner lets it go once everything the run has to
/// say is written.
class HeldTerminationSignals {
  public:
    /// Throws std::runtime_error when they cannot be held.
    HeldTerminationSignals();
    ~HeldTerminationSignals();
    HeldTerminationSignals(const HeldTerminationSignals&) = delete;
    HeldTerminationSignals& operator=(const HeldTerminationSignals&) = delete;
};

/// In a new child, before it runs its program: every signal the tool caught
/// back to the disposition the tool started with (exec resets a caught one
/// to its default; one the tool found ignored is ignored again), then the
/// mask the tool started with; with `tool_errors` (its standard error is the
/// tool's) on a terminal, SIGTTOU ignored, so that it can write there from
/// the background. Async-signal-safe; needs the record of the start.
void restoreStartingSignals(bool tool_errors);

/// Counts the continues of the tool after a stop (SIGCONT), from now on.
void countContinues();

/// How many there were.
int timesContinued();
