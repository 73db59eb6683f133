// One window's move, the order of a workspace's moves, and the tally of what
// became of them.
#include "moves.h"

#include <algorithm>
#include <stdexcept>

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

// Whether `address` is fullscreen or maximized; a run without such a window
// looks nothing up.
bool covers(const Run& run, const std::string& address) {
    return !run.covering.windows.empty() && run.covering.windows.count(address) > 0;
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
    // Silent moves never hand focus to a window that arrives, so the run
    // must know, before anything leaves, whether the user looks at one of
    // the two workspaces.
    // Told to stop from the first move on, the run still makes every move
    // and the focus; the signal acts once the run has said what it has to
    // say. Before, nothing has moved, and it ends the run at once.
    if (!run.held) {
        run.focus.lookBeforeMoving(run.compositor);
        run.held.emplace();
    }
    ++tally.moves;
    // Once the compositor is taken to be gone, nothing more is sent: the run
    // ends as soon as the modes are through their lists.
    if (compositorGone(run.compositor)) {
        tally.not_sent.push_back(address);
        return false;
    }
    const MoveAnswer answer = park ? parkWindow(run.compositor, address, workspace)
                                   : moveWindowTo(run.compositor, address, workspace);
    switch (answer.outcome) {
        case MoveAnswer::moved:
            notePlace(run.parks, address, workspace, park);
            if (!park) run.focus.windowMoved(address, workspace);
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

void moveWindow(Run& run, const std::string& address, int workspace) {
    send(run, address, workspace, false);
}

void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace) {
    for (const std::string& address : addresses) {
        if (!covers(run, address)) moveWindow(run, address, workspace);
    }
    if (run.covering.windows.empty()) return;
    for (const std::string& address : addresses) {
        if (covers(run, address)) moveWindow(run, address, workspace);
    }
}

void bringBack(Run& run, const std::vector<ParkedWindow>& parked) {
    for (const ParkedWindow& window : parked) {
        run.parks.windows[window.address] = window.workspace;
        moveWindow(run, window.address, window.workspace);
    }
}

void parkCovering(Run& run, const std::vector<std::string>& addresses, int workspace,
                  const std::vector<std::string>& arriving) {
    if (run.covering.windows.empty() || arriving.empty()) return;
    for (const std::string& address : addresses) {
        if (covers(run, address) && send(run, address, workspace, true)) {
            run.covering.parked.push_back(address);
        }
    }
}

void unpark(Run& run, int workspace) {
    for (const std::string& address : run.covering.parked) moveWindow(run, address, workspace);
}

void reportRefusals(const Run& run) {
    const MoveTally& tally = run.tally;
    std::string line;
    if (compositorGone(run.compositor)) {
        const size_t made = static_cast<size_t>(tally.moves - tally.refused) -
                            tally.not_sent.size() - (tally.window_without_answer ? 1 : 0);
        line = whyGone(run.compositor) + ": " + std::to_string(made) + " of " +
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
    if (!line.empty()) throw std::runtime_error(line);
}
