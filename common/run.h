// One run of a tool: what it keeps besides the tool state, made once the
// window list is read and passed to each step that uses it.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "compositor.h"
#include "focus.h"
#include "moves.h"
#include "signals.h"

/// The windows of the two workspaces that are fullscreen or maximized, and
/// those of them moved out of the way of arriving windows till their own move.
struct Covering {
    std::unordered_set<std::string> windows;
    std::vector<std::string> parked;
};

struct Run {
    Compositor compositor;
    FocusPlan focus;
    MoveTally tally;
    Covering covering;
    // Held from the first move on, by an owner that outlives the run: the
    // signals act once everything the run has to say is written.
    std::optional<HeldTerminationSignals>& held;
};
