// The moves of a run: each window sent to its workspace, in an order that
// keeps fullscreen and maximized windows so, tallied for the report at the end.
#pragma once

#include <string>
#include <vector>

struct Run;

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
