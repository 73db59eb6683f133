// The first move of a run, one window's move, the order of a workspace's
// moves, the focus after them, and the line of what became of them.
#include "moves.h"

#include <algorithm>

#include "focus.h"
#include "text.h"

namespace {

// The first few of `items`, each as `shown` writes it, and how many more.
template <typename Items, typename Show>
std::string listOf(const Items& items, Show shown) {
    std::string list;
    size_t count = 0;
    for (const auto& item : items) {
        if (count < 5) list += (count == 0 ? "" : ", ") + shown(item);
        ++count;
    }
    if (count > 5) list += " and " + std::to_string(count - 5) + " more";
    return list;
}

std::string listOf(const std::vector<std::string>& addresses) {
    return listOf(addresses, [](const std::string& address) { return inQuotes(address); });
}

// The windows a park still holds, and where: "0xb1" on trelka-park-2.
std::string parkedClause(const Parks& parks) {
    return "out of sight till the next run brings them back: " +
           listOf(parks.windows, [](const auto& parked) {
               return inQuotes(parked.first) + " on " + parkName(parked.second);
           });
}

void indexWindows(Run& run) {
    if (!run.by_address.empty()) return;
    run.by_address.reserve(run.windows.size());
    for (size_t index = 0; index < run.windows.size(); ++index) {
        run.by_address.emplace(run.windows[index].address, index);
    }
}

// Whether `address` is fullscreen or maximized; a run without such a window
// looks nothing up.
bool covers(const Run& run, const std::string& address) {
    if (!run.covering) return false;
    const auto [first, last] = run.by_address.equal_range(address);
    return std::any_of(first, last,
                       [&run](const auto& entry) { return run.windows[entry.second].covering; });
}

// Only the focus step reads where the windows went: a run that will not
// focus anything, and has no covering window, tracks nothing.
void windowMoved(Run& run, const std::string& address, int workspace) {
    const auto [first, last] = run.by_address.equal_range(address);
    for (auto entry = first; entry != last; ++entry) {
        run.windows[entry->second].workspace = workspace;
        run.windows[entry->second].moved = true;
    }
}

bool compositorGone(const Run& run) {
    return run.compositor.patience.ended != PatienceEnded::not_yet;
}

// Silent moves never hand the focus to a window that arrives, so the run must
// know, before anything leaves, whether the user looks at one of the two
// workspaces. Told to stop before this, the run ends at once: nothing has
// moved.
void startMoving(Run& run) {
    run.moving = true;
    if (focusMayMove(run.windows)) {
        run.workspace_on_screen = workspaceOnScreen(run.compositor).value_or(0);
    }
    if (run.workspace_on_screen != 0) indexWindows(run);
    run.held.emplace();
}

// Where a window is once its move is made: on a park, or out of it.
void notePlace(Parks& parks, const std::string& address, int workspace, bool park) {
    if (park) {
        parks.windows[address] = workspace;
    } else if (!parks.windows.empty()) {
        parks.windows.erase(address);
    }
}

// Sends one move (to `workspace`, or with `park` to its park), tallies its
// answer and returns whether the compositor accepted it.
bool send(Run& run, const std::string& address, int workspace, bool park) {
    MoveTally& tally = run.tally;
    if (!run.moving) startMoving(run);
    ++tally.moves;
    // Once the compositor is taken to be gone, nothing more is sent: the run
    // ends as soon as the modes are through their lists.
    if (compositorGone(run)) {
        tally.not_sent.push_back(address);
        return false;
    }
    const MoveAnswer answer = park ? parkWindow(run.compositor, address, workspace)
                                   : moveWindowTo(run.compositor, address, workspace);
    switch (answer.outcome) {
        case MoveAnswer::moved:
            notePlace(run.parks, address, workspace, park);
            if (!park) windowMoved(run, address, workspace);
            return true;
        case MoveAnswer::refused:
            // A window the park refused stays where it was, and its own
            // move still takes it where it goes: not a move of the tally.
            if (park) {
                --tally.moves;
                break;
            }
            if (++tally.refused == 1) tally.first_refusal = answer.refusal;
            tally.refused_windows.push_back(address);
            break;
        case MoveAnswer::unanswered:
            tally.window_without_answer = address;
            break;
        case MoveAnswer::unsent:
            tally.not_sent.push_back(address);
            break;
    }
    return false;
}

}  // namespace

void noteWindows(Run& run, std::vector<ListedWindow> windows) {
    run.windows = std::move(windows);
    run.covering = std::any_of(run.windows.begin(), run.windows.end(),
                               [](const ListedWindow& window) { return window.covering; });
    if (run.covering) indexWindows(run);
}

void moveWindow(Run& run, const std::string& address, int workspace) {
    send(run, address, workspace, false);
}

void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace) {
    for (const std::string& address : addresses) {
        if (!covers(run, address)) moveWindow(run, address, workspace);
    }
    if (!run.covering) return;
    for (const std::string& address : addresses) {
        if (covers(run, address)) moveWindow(run, address, workspace);
    }
}

void bringBack(Run& run, const std::vector<ListedWindow>& parked) {
    for (const ListedWindow& window : parked) {
        run.parks.windows[window.address] = window.workspace;
        moveWindow(run, window.address, window.workspace);
    }
}

void parkCovering(Run& run, const std::vector<std::string>& addresses, int workspace,
                  const std::vector<std::string>& arriving) {
    if (!run.covering || arriving.empty()) return;
    for (const std::string& address : addresses) {
        if (covers(run, address) && send(run, address, workspace, true)) {
            run.parked_covering.push_back(address);
        }
    }
}

void unpark(Run& run, int workspace) {
    for (const std::string& address : run.parked_covering) moveWindow(run, address, workspace);
}

// The windows are where they belong by now: a focus that fails leaves the
// desktop as a run without it would, so its reply is not judged.
void focusAfterMoves(Run& run) {
    if (run.workspace_on_screen == 0 || compositorGone(run)) return;
    const std::optional<std::string> chosen = windowToFocus(run.windows, run.workspace_on_screen);
    if (chosen) focusWindow(run.compositor, *chosen);
}

std::string whatWentWrong(const Run& run) {
    const MoveTally& tally = run.tally;
    std::string line;
    if (compositorGone(run)) {
        const size_t made = static_cast<size_t>(tally.moves - tally.refused) -
                            tally.not_sent.size() - (tally.window_without_answer ? 1 : 0);
        line = whyGone(run.compositor.patience) + ": " + std::to_string(made) + " of " +
               std::to_string(tally.moves) + " moves were made";
        if (tally.window_without_answer)
            line += "; no answer to the move of " + inQuotes(*tally.window_without_answer);
        if (!tally.not_sent.empty()) line += "; not moved: " + listOf(tally.not_sent);
        if (!tally.window_without_answer && tally.not_sent.empty()) line += ", but not the focus";
    }
    if (tally.refused > 0) {
        line += (line.empty() ? "" : "; ") + std::to_string(tally.refused) + " of " +
                std::to_string(tally.moves) + " moves were refused; the first " +
                tally.first_refusal + "; not moved: " + listOf(tally.refused_windows);
    }
    if (!run.parks.windows.empty()) line += (line.empty() ? "" : "; ") + parkedClause(run.parks);
    return line;
}
