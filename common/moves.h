// The moves of a run: each window sent to its workspace, tallied for the
// report at the end.
#pragma once

#include <string>

struct Run;

/// Moves the window at `address` to `workspace` and tallies the answer.
/// Before the first move of a run, lets the focus step look at the desktop.
void moveWindow(Run& run, const std::string& address, int workspace);

/// Throws std::runtime_error saying how many moves were refused, if any were,
/// and, if the compositor stopped answering, how many were made and which
/// windows were not.
void reportRefusals(const Run& run);
