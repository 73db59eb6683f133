// Speaking to the compositor through hyprctl, with patience: every request
// has a deadline, and one the compositor did not answer is asked again, until
// it answers or the run has waited `patience_seconds` in all.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// How long a run waits, in all, for a compositor that does not answer.
constexpr int patience_seconds = 20;

/// The text `query` (the client-list pipeline) prints, asked again while the
/// compositor does not answer; nothing once the run's patience is spent.
/// Throws std::runtime_error when the pipeline cannot be started.
std::optional<std::string> listClients(const char* query);

/// hyprctl's reply to `args` (at most a few KiB of it), asked again while the
/// compositor does not answer; nothing once the run's patience is spent, and
/// nothing at once for every request after that. Throws std::runtime_error
/// when hyprctl cannot be started.
std::optional<std::string> askHyprctl(const std::vector<std::string>& args);

/// Whether the run's patience is spent: the compositor is taken to be gone.
bool compositorGone();

/// Shows `line` in the compositor's error banner, for 10 seconds. Waits a few
/// seconds at most, asks once, and ignores every failure: the run has failed already.
void showErrorBanner(const std::string& line);
