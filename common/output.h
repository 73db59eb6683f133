// Writing the tools' own lines: each goes out at once, and a reader that
// stops reading never holds a run.
#pragma once

#include <string>

/// Writes `text` to the descriptor `fd` now, waiting at most a few seconds
/// for it to drain; false when it could not be written whole.
bool writeNow(int fd, const std::string& text);
