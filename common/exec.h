// The command runner: starts a child, reads its standard output to the end,
// waits for it and returns the text, byte for byte. Two names for its two
// forms, so that no call can take one for the other. Every child has a
// deadline, and is ended with everything it started when it is not done by then.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "feed.h"

/// A line the new child writes to `fd` before it runs its program, waiting
/// at most `within` for its reader: out before the program starts, and only
/// when a child could be made at all. The child notes that it wrote it,
/// whether it went out whole, and how long it waited.
struct Preface {
    int fd;
    std::string line;
    std::chrono::milliseconds within;
    bool started = false;
    bool written = false;
    std::chrono::steady_clock::duration waited{};
};

/// How long a child may take (each caller says; it counts from the child's
/// start), how much of its output is kept, where its standard error goes:
/// the tool's own, or with `keep_errors` the runner reads it, keeping that
/// many bytes of it; and the line it writes first, if any.
struct ChildLimits {
    std::chrono::milliseconds deadline;
    std::size_t keep = std::numeric_limits<std::size_t>::max();
    std::optional<std::size_t> keep_errors{};
    Preface* preface = nullptr;
};

/// What a child wrote (at most `keep` bytes of it); whether the deadline
/// ended it before it had closed its output (then it and every process of
/// its group were killed and waited for); the signal that ended it, if the
/// runner did not send it (0: none). A child that has written its whole
/// output is judged by it, however late the runner looks: one that lingers
/// past its deadline after that is ended all the same, and its output stands.
/// A child that has ended has written its whole output: what is in the pipe
/// then is its answer, though a process it left behind holds the pipe open.
struct ChildOutput {
    std::string text;
    std::string errors;  // what it wrote to its standard error, if the runner read it
    bool ended_by_deadline = false;
    int other_signal = 0;
    int start_error = 0;  // why the program could not be started, if it could not
};

/// Runs `cmd` with /bin/sh -c, as popen does. Throws std::system_error (a
/// std::runtime_error: "popen() failed!: " and the system's reason) when no
/// pipe or child can be created. A `read_along` is handed the output as it
/// comes, till the child closes its output or ends, `keep` bytes are there
/// or the deadline passes; what it leaves unread is read after it, so the
/// output is the same.
ChildOutput runShell(const char* cmd, const ChildLimits& limits,
                     const ReadAlong& read_along = nullptr);

/// Runs args[0], found on PATH as execvp finds it, with the remaining
/// arguments as they are: no shell sees them. A program that cannot be found
/// or started yields the empty text, and its `start_error`; a pipe or child
/// that cannot be created throws std::runtime_error, as above.
ChildOutput runProgram(const std::vector<std::string>& args, const ChildLimits& limits);

/// From now on every child gets `fd` open too (3 or above), or none with -1:
/// the run's lock, which a child then holds till it ends, even past the tool.
void handToEveryChild(int fd);

/// The two forms for the text alone, the whole of it, with a minute for the child.
std::string execShell(const char* cmd);
std::string exec(const std::vector<std::string>& args);
