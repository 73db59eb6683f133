// One run of a tool: what it keeps besides the tool state, made once the
// window list is read and passed to each step that uses it.
#pragma once

#include "compositor.h"
#include "focus.h"
#include "moves.h"

struct Run {
    Compositor compositor;
    FocusPlan focus;
    MoveTally tally;
};
