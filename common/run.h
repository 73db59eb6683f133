// One run of a tool: what it keeps besides the tool state, made once the
// window list is read and passed to each step that uses it.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "compositor.h"
#include "focus.h"

/// What the moves of a run got back: how many ran, how many were refused,
/// what happened to the first refused one (a clause such as `reply was
/// "Window not found"`), which windows those were, and, when the compositor stopped answering, the
/// window whose move got no answer (it may still move, late) and those whose
/// moves were no longer sent.
struct MoveTally {
    int run = 0;
    int refused = 0;
    std::string first_refusal;
    std::vector<std::string> refused_windows;
    std::optional<std::string> unanswered;
    std::vector<std::string> not_sent;
};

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
};
