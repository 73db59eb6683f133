// The moves of a run: each window sent to its workspace, and a tally of what
// became of them for the report at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Run;

/// What the moves of a run got back: how many ran, how many were refused,
/// what happened to the first refused one (a clause such as `reply was
/// "Window not found"`), and, when the compositor stopped answering, the
/// window whose move got no answer (it may still move, late) and those whose
/// moves were no longer sent.
struct MoveTally {
    int run = 0;
    int refused = 0;
    std::string first_refusal;
    std::optional<std::string> unanswered;
    std::vector<std::string> not_sent;
};

/// Moves the window at `address` to `workspace` and tallies the answer.
/// Before the first move of a run, lets the focus step look at the desktop.
void moveWindow(Run& run, const std::string& address, int workspace);

/// Throws std::runtime_error saying how many moves were refused, if any were,
/// and, if the compositor stopped answering, how many were made and which
/// windows were not.
void reportRefusals(const Run& run);
