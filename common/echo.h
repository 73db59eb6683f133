// The --output echo: each dispatch as a line that, pasted into a shell, sends
// that same dispatch again; written before the dispatch is sent.
#pragma once

#include <string>
#include <vector>

/// Whether the run echoes its dispatches, and whether standard output took
/// no more: then the echo ended, and the run goes on with its moves.
struct Echo {
    bool on = false;
    bool failed = false;
};

/// The line of `dispatch`: the program and its arguments joined by spaces, as
/// the classic dispatch has always been echoed; with `source_text`, the last
/// argument, source text full of spaces, quotes and parentheses (Lua), in
/// single quotes; an argument that is not plain printable ASCII as one
/// $'...' word.
std::string echoLine(const std::vector<std::string>& dispatch, bool source_text);

/// Ends the echo: standard output took no more.
void echoEnded(Echo& echo);
