// The moves of a run: each window sent to its workspace, in an order that
// keeps fullscreen and maximized windows so, tallied for the report at the
// end; and the run's own state they share with the entry and the modes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositor.h"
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

/// The windows on a park as the run goes, out of sight, each with the
/// workspace it left: those the window list found there and those the run
/// sent there, till a move takes them away; and those that may be there, a
/// park sent whose answer was not "ok".
struct Parks {
    std::map<std::string, int> windows;
    std::map<std::string, int> maybe;
};

/// What a run keeps of its windows and of its signals, which only the
/// functions below change (moves.cpp).
struct Progress;

/// One run of a tool, made before the window list is read and passed to each
/// step that uses it: its conversation with Hyprland, the tally and the
/// parks, which the entry and the report read, and its progress.
struct Run {
    explicit Run(Compositor talk = {});
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Compositor compositor;
    MoveTally tally{};
    Parks parks{};
    std::unique_ptr<Progress> progress;
};

/// Hands the run the windows of the two workspaces that the list holds.
void noteWindows(Run& run, std::vector<ListedWindow> windows);

/// Moves the window at `address` to `workspace` and tallies the answer.
/// Before the first move of a run, looks at the desktop for the focus and
/// holds the termination signals.
void moveWindow(Run& run, const std::string& address, int workspace);

/// Moves each window of `addresses` to `workspace`, in list order, but a
/// fullscreen or maximized one after all the others: a window that arrives
/// on a workspace such a window covers may take its state away.
void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace);

/// Moves each window that waits on a park back to the workspace it left,
/// before anything else moves: a run that an earlier one could not finish
/// leaves no window out of sight. A fullscreen or maximized window of
/// `covering` on such a workspace makes way on the park meanwhile, and
/// comes back last: it keeps its state.
void bringBack(Run& run, const std::vector<ListedWindow>& parked,
               const std::vector<ListedWindow>& covering);

/// Moves the fullscreen or maximized windows of `addresses`, those of
/// `workspace`, to its park, out of the way of the windows of `arriving`
/// about to arrive there; a later move sends them on, also when the park's
/// answer leaves it open whether it was made. With nothing to arrive,
/// nothing moves.
void parkCovering(Run& run, const std::vector<std::string>& addresses, int workspace,
                  const std::vector<std::string>& arriving);

/// Moves the windows parkCovering() moved away to `workspace`.
void unpark(Run& run, int workspace);

/// After the moves: gives the focus to a window of the workspace on screen,
/// when a run that emptied it would leave nothing focused there.
void focusAfterMoves(Run& run);

/// The run's line when something went wrong, or nothing: how many moves
/// were refused, if any were; if the compositor stopped answering, why, how
/// many moves were made and which windows were not; which windows a park
/// still holds, or may hold.
std::string whatWentWrong(const Run& run);
