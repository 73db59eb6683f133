// Where the windows of the two workspaces went, and which one gets the focus.
#include "focus.h"

#include <algorithm>
#include <limits>

#include "compositor.h"

FocusPlan::FocusPlan(std::vector<TrackedWindow> windows) {
    placed_.reserve(windows.size());
    for (TrackedWindow& window : windows) placed_.push_back(Placed{std::move(window)});
}

void FocusPlan::lookBeforeMoving(Compositor& compositor) {
    const bool focused_is_tracked =
        std::any_of(placed_.begin(), placed_.end(),
                    [](const Placed& each) { return each.window.focus_rank == 0; });
    if (!focused_is_tracked) return;
    workspace_on_screen_ = workspaceOnScreen(compositor).value_or(0);
    if (workspace_on_screen_ == 0) return;
    // Built only for a run that may focus a window afterwards, so that each
    // accepted move finds its window at once.
    by_address_.reserve(placed_.size());
    for (size_t index = 0; index < placed_.size(); ++index) {
        by_address_.emplace(placed_[index].window.address, index);
    }
}

// Only the focus step reads where the windows went: a run that will not
// focus anything tracks nothing.
void FocusPlan::windowMoved(const std::string& address, int workspace) {
    if (workspace_on_screen_ == 0) return;
    const auto [first, last] = by_address_.equal_range(address);
    for (auto entry = first; entry != last; ++entry) {
        placed_[entry->second].window.workspace = workspace;
        placed_[entry->second].moved = true;
    }
}

// Of the windows on `workspace` once the moves are done, the one used most
// recently; windows without a place in the history come last, in list order.
// A window that covers the workspace comes first: it is what the user sees,
// and the compositor takes the state from it when another window there gets
// the focus.
const FocusPlan::Placed* FocusPlan::lastUsedOn(int workspace) const {
    const Placed* best = nullptr;
    const auto rank = [](const Placed& each) {
        if (each.window.covering) return -1;
        return each.window.focus_rank < 0 ? std::numeric_limits<int>::max()
                                          : each.window.focus_rank;
    };
    for (const Placed& each : placed_) {
        if (each.window.workspace != workspace) continue;
        if (best == nullptr || rank(each) < rank(*best)) best = &each;
    }
    return best;
}

// The windows are where they belong by now: a focus that fails leaves the
// desktop as a run without it would, so its reply is not judged.
void FocusPlan::focusWorkspaceOnScreen(Compositor& compositor) const {
    if (workspace_on_screen_ == 0 || compositorGone(compositor)) return;
    const Placed* const chosen = lastUsedOn(workspace_on_screen_);
    // The focused window that stayed where it was still has the focus.
    if (chosen == nullptr || (chosen->window.focus_rank == 0 && !chosen->moved)) return;
    focusWindow(compositor, chosen->window.address);
}
