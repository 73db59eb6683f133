// Writing the tools' own lines: each goes out at once, and a reader that
// stops reading never holds a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/// How long a line may wait for its reader, unless the caller says: one
/// that has taken nothing for this long has stopped reading.
constexpr std::chrono::milliseconds drain_limit{3000};

/// Writes `text` to the descriptor `fd` now, waiting at most `drain` for it
/// to drain; false when it could not be written whole.
bool writeNow(int fd, const std::string& text, std::chrono::milliseconds drain = drain_limit);

/// The descriptor that writeNow() writes `fd`'s lines to: `fd` itself, or,
/// for a terminal, a non-blocking one of its own of the same terminal.
int writableEnd(int fd);

/// Writes `size` bytes at `data` to `fd`, a descriptor writableEnd() gave,
/// till `until` at most; false when they could not be written whole.
/// Async-signal-safe: a new child writes with it before it runs its program.
bool writeWithin(int fd, const char* data, std::size_t size,
                 std::chrono::steady_clock::time_point until);
