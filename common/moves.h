// The moves of a run: each window sent to its workspace, in an order that
// keeps fullscreen and maximized windows so, tallied for the report at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Run;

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

/// Moves the window at `address` to `workspace` and tallies the answer.
/// Before the first move of a run, lets the focus step look at the desktop.
void moveWindow(Run& run, const std::string& address, int workspace);

/// Moves each window of `addresses` to `workspace`, in list order, but a
/// fullscreen or maximized one after all the others: a window that arrives
/// on a workspace such a window covers may take its state away.
void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace);

/// Moves the fullscreen or maximized windows of `addresses` out of the way of
/// the windows about to arrive on their workspace; a later move sends them on.
void parkCovering(Run& run, const std::vector<std::string>& addresses);

/// Moves the windows parkCovering() moved away to `workspace`.
void unpark(Run& run, int workspace);

/// Throws std::runtime_error saying how many moves were refused, if any were,
/// and, if the compositor stopped answering, how many were made and which
/// windows were not.
void reportRefusals(const Run& run);
