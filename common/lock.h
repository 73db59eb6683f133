// Runs of the tools for one desktop session take turns: a key pressed twice
// starts two runs, and each must see the desktop the other one left.
#pragma once

#include <chrono>
#include <string>

#include "descriptor.h"

/// Where the lock lives: $XDG_RUNTIME_DIR/trelka.lock; without that variable
/// /run/user/UID/trelka.lock when that folder is the user's, else
/// trelka-UID/trelka.lock in the system's temporary folder, a folder of the
/// user's own (made 0700). Throws std::runtime_error, saying what to do, when
/// that folder is not the user's private one.
std::string lockPath();

/// Takes the session's advisory lock, waiting up to `wait` for an earlier
/// run to finish; throws std::runtime_error when it does not. The lock goes
/// with the descriptor (3 or above), and the kernel drops it once neither
/// the run nor a child that has it open lives.
FileDescriptor waitForEarlierRun(std::chrono::milliseconds wait);
