// The moves of a run: each window sent to its workspace, in an order that
// keeps fullscreen and maximized windows so, tallied for the report at the
// end; and the run's own state they share with the entry and the modes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "compositor.h"
#include "focus.h"
#include "signals.h"
#include "windowlist.h"

/// What the moves of a run got back: how many were asked for, how many were
/// refused, what happened to the first refused one (a clause such as `reply
/// was "Window not found"`), which windows those were, and, when the
/// compositor stopped answering, the window whose move got no answer (it may
/// still move, late) and those whose moves were no longer sent.
struct MoveTally {
    int moves = 0;
    int refused = 0;
    std::string first_refusal;
    std::vector<std::string> refused_windows;
    std::optional<std::string> window_without_answer;
    std::vector<std::string> not_sent;
};

/// The windows of the two workspaces that are fullscreen or maximized, and
/// those of them moved out of the way of arriving windows till their own move.
struct Covering {
    std::unordered_set<std::string> windows;
    std::vector<std::string> parked;
};

/// The windows on a park as the run goes, out of sight, each with the
/// workspace it left: those the window list found there and those the run
/// sent there, till a move takes them away.
struct Parks {
    std::map<std::string, int> windows;
};

/// One run of a tool: what it keeps besides the tool state, made once the
/// window list is read and passed to each step that uses it.
struct Run {
    Compositor compositor;
    FocusPlan focus;
    MoveTally tally;
    Covering covering;
    Parks parks;
    // Held from the first move on, by an owner that outlives the run: the
    // signals act once everything the run has to say is written.
    std::optional<HeldTerminationSignals>& held;
};

/// Moves the window at `address` to `workspace` and tallies the answer.
/// Before the first move of a run, lets the focus step look at the desktop.
void moveWindow(Run& run, const std::string& address, int workspace);

/// Moves each window of `addresses` to `workspace`, in list order, but a
/// fullscreen or maximized one after all the others: a window that arrives
/// on a workspace such a window covers may take its state away.
void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace);

/// Moves each window that waits on a park back to the workspace it left,
/// before anything else moves: a run that an earlier one could not finish
/// leaves no window out of sight.
void bringBack(Run& run, const std::vector<ParkedWindow>& parked);

/// Moves the fullscreen or maximized windows of `addresses`, those of
/// `workspace`, to its park, out of the way of the windows of `arriving`
/// about to arrive there; a later move sends them on. With nothing to
/// arrive, nothing moves.
void parkCovering(Run& run, const std::vector<std::string>& addresses, int workspace,
                  const std::vector<std::string>& arriving);

/// Moves the windows parkCovering() moved away to `workspace`.
void unpark(Run& run, int workspace);

/// Throws std::runtime_error saying how many moves were refused, if any were,
/// and, if the compositor stopped answering, how many were made and which
/// windows were not, and which windows a park still holds.
void reportRefusals(const Run& run);
