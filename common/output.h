// Writing the tools' own lines: each goes out at once, and a reader that
// stops reading never holds a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "patience.h"

/// Writes `text` to the descriptor `fd` now, waiting at most `drain` for it
/// to drain (a reader that has taken nothing for that long has stopped
/// reading); false when it could not be written whole.
bool writeNow(int fd, const std::string& text, milliseconds drain = Bounds{}.drain);

/// The descriptor that writeNow() writes `fd`'s lines to: `fd` itself, or,
/// for a terminal, a non-blocking one of its own of the same terminal.
int writableEnd(int fd);

/// Writes `size` bytes at `data` to `fd`, a descriptor writableEnd() gave,
/// till `until` at most; false when they could not be written whole.
/// Async-signal-safe: a new child writes with it before it runs its program.
bool writeWithin(int fd, const char* data, std::size_t size,
                 std::chrono::steady_clock::time_point until);
