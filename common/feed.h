// A text that is still coming: what has come of it so far, and a way to
// wait for more. The runner hands a child's output on as one, and the list
// reader reads one, so that neither needs the other.
#pragma once

#include <functional>
#include <string>

/// `text` holds what has come so far; `more()` waits for the next bytes and
/// appends them to it, and is false once no more will come.
struct OutputFeed {
    const std::string& text;
    std::function<bool()> more;
};

/// Reads a text as it comes.
using ReadAlong = std::function<void(OutputFeed&)>;
