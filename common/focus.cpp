// Which window of the workspace on screen gets the focus.
#include "focus.h"

#include <algorithm>
#include <limits>

namespace {

// A window that covers the workspace comes first: it is what the user sees,
// and the compositor takes the state from it when another window there gets
// the focus. Windows without a place in the history come last, in list order.
int rank(const ListedWindow& window) {
    if (window.covering) return -1;
    return window.focus_rank < 0 ? std::numeric_limits<int>::max() : window.focus_rank;
}

}  // namespace

bool focusMayMove(const std::vector<ListedWindow>& windows) {
    return std::any_of(windows.begin(), windows.end(),
                       [](const ListedWindow& window) { return window.focus_rank == 0; });
}

std::optional<std::string> windowToFocus(const std::vector<ListedWindow>& windows,
                                         int workspace_on_screen) {
    const ListedWindow* best = nullptr;
    for (const ListedWindow& window : windows) {
        // Only a window known to be there: one on a park would show the park.
        if (window.workspace != workspace_on_screen || window.parked) continue;
        if (best == nullptr || rank(window) < rank(*best)) best = &window;
    }
    // The focused window that stayed where it was still has the focus.
    if (best == nullptr || (best->focus_rank == 0 && !best->moved)) return std::nullopt;
    return best->address;
}
