// The command runner: starts a child, reads its standard output to the end,
// waits for it and returns the text, byte for byte. Two names for its two
// forms, so that no call can take one for the other.
#pragma once

#include <string>
#include <vector>

/// Catches `signal` with `handler` (restarting interrupted calls). Every child
/// the runner starts resets the signals caught this way before it runs its
/// program, so none of the tool's handlers can run in a child that still
/// shares the tool's memory: the tool catches signals this way only.
void catchSignal(int signal, void (*handler)(int));

/// Runs `cmd` through the system shell. Throws std::runtime_error ("popen()
/// failed!: " and the system's reason) when the pipe or the shell cannot be started.
std::string execShell(const char* cmd);

/// Runs args[0], found on PATH as execvp finds it, with the remaining
/// arguments as they are: no shell sees them. A program that cannot be found
/// or started yields the empty text; a pipe or child that cannot be created
/// throws std::runtime_error, as above.
std::string exec(const std::vector<std::string>& args);
