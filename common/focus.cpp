// Where the windows of the two workspaces went, and which one gets the focus.
#include "focus.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "compositor.h"
#include "dispatch.h"
#include "listreader.h"

namespace {

// A window of the two workspaces: where it is now, moved along by every move
// the compositor accepts, and its place in the focus history.
struct Placed {
    std::string address;
    int workspace;
    int focus_rank;
    bool moved;
};

std::vector<Placed> placed;

// The entries of `placed` by address, built before the first move of a run
// that may focus a window afterwards, so that each accepted move finds its
// window at once. `placed` no longer changes by then, so the views stay valid.
std::unordered_multimap<std::string_view, size_t> placed_by_address;

// The workspace on the focused monitor; 0 when not known or not asked.
int workspace_on_screen = 0;

bool focusedWindowIsPlaced() {
    return std::any_of(placed.begin(), placed.end(),
                       [](const Placed& window) { return window.focus_rank == 0; });
}

// The workspace the focused monitor shows, or 0 when the compositor does not
// say (not running, an old release, a named workspace): then focus is left alone.
int askWorkspaceOnScreen() {
    std::optional<std::string> reply;
    try {
        reply = askHyprctl({"hyprctl", "activeworkspace", "-j"});
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!reply) return 0;
    const nlohmann::json workspace = nlohmann::json::parse(*reply, nullptr, false);
    if (!workspace.is_object()) return 0;
    const auto id = workspace.find("id");
    if (id == workspace.end()) return 0;
    return std::max(intValue(*id).value_or(0), 0);
}

void indexPlaced() {
    placed_by_address.reserve(placed.size());
    for (size_t index = 0; index < placed.size(); ++index) {
        placed_by_address.emplace(placed[index].address, index);
    }
}

// Of the windows on `workspace` once the moves are done, the one used most
// recently; windows without a place in the history come last, in list order.
const Placed* lastUsedOn(int workspace) {
    const Placed* best = nullptr;
    const auto rank = [](const Placed& window) {
        return window.focus_rank < 0 ? std::numeric_limits<int>::max() : window.focus_rank;
    };
    for (const Placed& window : placed) {
        if (window.workspace != workspace) continue;
        if (best == nullptr || rank(window) < rank(*best)) best = &window;
    }
    return best;
}

}  // namespace

void trackWindow(const std::string& address, int workspace, int focus_rank) {
    placed.push_back(Placed{address, workspace, focus_rank, false});
}

void forgetWindows() {
    placed_by_address.clear();
    placed.clear();
    workspace_on_screen = 0;
}

void lookBeforeMoving() {
    if (!focusedWindowIsPlaced()) return;
    workspace_on_screen = askWorkspaceOnScreen();
    if (workspace_on_screen != 0) indexPlaced();
}

// Only the focus step reads where the windows went: a run that will not
// focus anything tracks nothing.
void windowMoved(const std::string& address, int n) {
    if (workspace_on_screen == 0) return;
    const auto [first, last] = placed_by_address.equal_range(address);
    for (auto entry = first; entry != last; ++entry) {
        placed[entry->second].workspace = n;
        placed[entry->second].moved = true;
    }
}

void focusWorkspaceOnScreen() {
    if (workspace_on_screen == 0 || compositorGone()) return;
    const Placed* const window = lastUsedOn(workspace_on_screen);
    // The focused window that stayed where it was still has the focus.
    if (window == nullptr || (window->focus_rank == 0 && !window->moved)) return;
    // The windows are where they belong by now: a focus that fails leaves the
    // desktop as a run without it would, so its reply is not judged.
    const std::optional<Dispatch> focus =
        lua_dispatch ? luaFocus(window->address) : classicFocus(window->address);
    if (!focus) return;
    try {
        runDispatch(*focus);
    } catch (const std::runtime_error&) {
    }
}
