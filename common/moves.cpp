// The first move of a run, one window's move, the order of a workspace's
// moves, the focus after them, and the line of what became of them.
#include "moves.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "focus.h"
#include "signals.h"
#include "text.h"

// What only the functions of this file change, and the rules they keep:
// `by_address` holds each of `windows` by its address, once it is asked for;
// `covering` says whether one of them is fullscreen or maximized; `held` is
// there from the first move on.
struct Progress {
    // The windows of the two workspaces, in list order, each noted where its
    // moves take it.
    std::vector<ListedWindow> windows;
    // `windows` by address, for a run that has to look them up: one with a
    // fullscreen or maximized window, or one that may move the focus.
    std::unordered_multimap<std::string, size_t> by_address;
    bool covering = false;
    // Those of the covering windows that parkCovering() moved away, or may have.
    std::vector<std::string> parked_covering;
    int workspace_on_screen = 0;  // 0: not known, or not asked
    // From the first move on: told to stop, the run still makes every move
    // and the focus, and the signal acts once the run has said what it has
    // to say.
    std::optional<HeldTerminationSignals> held;
};

Run::Run(Compositor talk) : compositor(talk), progress(std::make_unique<Progress>()) {}

Run::~Run() = default;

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
std::string parkedClause(const std::map<std::string, int>& parked) {
    return "out of sight till the next run brings them back: " +
           listOf(parked, [](const auto& window) {
               return inQuotes(window.first) + " on " + parkName(window.second);
           });
}

// The windows a park may hold: "0xb1" may be on trelka-park-2 till ...
std::string maybeParkedClause(const std::map<std::string, int>& maybe) {
    return listOf(maybe,
                  [](const auto& window) {
                      return inQuotes(window.first) + " may be on " + parkName(window.second);
                  }) +
           " till the next run brings " + (maybe.size() == 1 ? "it" : "them") + " back";
}

void indexWindows(Progress& progress) {
    if (!progress.by_address.empty()) return;
    progress.by_address.reserve(progress.windows.size());
    for (size_t index = 0; index < progress.windows.size(); ++index) {
        progress.by_address.emplace(progress.windows[index].address, index);
    }
}

// Whether `address` is fullscreen or maximized; a run without such a window
// looks nothing up.
bool covers(const Run& run, const std::string& address) {
    const Progress& progress = *run.progress;
    if (!progress.covering) return false;
    const auto [first, last] = progress.by_address.equal_range(address);
    return std::any_of(first, last, [&progress](const auto& entry) {
        return progress.windows[entry.second].covering;
    });
}

// Only the focus step reads where the windows went: a run that will not
// focus anything, and has no covering window, tracks nothing.
void windowMoved(Progress& progress, const std::string& address, int workspace) {
    const auto [first, last] = progress.by_address.equal_range(address);
    for (auto entry = first; entry != last; ++entry) {
        ListedWindow& window = progress.windows[entry->second];
        window.workspace = workspace;
        window.moved = true;
        window.parked = false;
    }
}

// A window sent to a park is out of sight, or may be, till a move is made.
void windowParked(Progress& progress, const std::string& address) {
    const auto [first, last] = progress.by_address.equal_range(address);
    for (auto entry = first; entry != last; ++entry) progress.windows[entry->second].parked = true;
}

bool compositorGone(const Run& run) {
    return run.compositor.patience.ended != PatienceEnded::not_yet;
}

// Silent moves never hand the focus to a window that arrives, so the run must
// know, before anything leaves, whether the user looks at one of the two
// workspaces. Told to stop before this, the run ends at once: nothing has
// moved.
void startMoving(Run& run) {
    Progress& progress = *run.progress;
    if (focusMayMove(progress.windows)) {
        progress.workspace_on_screen = workspaceOnScreen(run.compositor).value_or(0);
    }
    if (progress.workspace_on_screen != 0) indexWindows(progress);
    progress.held.emplace();
}

// Where a window is once its move is made: on a park, or out of it.
void notePlace(Parks& parks, const std::string& address, int workspace, bool park) {
    parks.maybe.erase(address);
    if (park) {
        parks.windows[address] = workspace;
    } else {
        parks.windows.erase(address);
    }
}

// Tallies the answer to a window's own move; returns whether it was made.
bool tallyMove(Run& run, const std::string& address, int workspace, const MoveAnswer& answer) {
    MoveTally& tally = run.tally;
    ++tally.moves;
    switch (answer.outcome) {
        case MoveAnswer::moved:
            notePlace(run.parks, address, workspace, false);
            windowMoved(*run.progress, address, workspace);
            return true;
        case MoveAnswer::refused:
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

// Notes what a park got; returns whether it may have been made. One that
// hyprctl got may have been, whatever it answered: only "ok" says it was.
// A park answered otherwise is no move of the tally: the window's own move,
// or its return, says what became of it.
bool tallyPark(Run& run, const std::string& address, int workspace, const MoveAnswer& answer) {
    if (!answer.sent) return false;
    windowParked(*run.progress, address);
    if (answer.outcome == MoveAnswer::moved) {
        notePlace(run.parks, address, workspace, true);
    } else {
        run.parks.maybe[address] = workspace;
    }
    if (answer.outcome == MoveAnswer::moved || answer.outcome == MoveAnswer::unanswered) {
        ++run.tally.moves;
    }
    if (answer.outcome == MoveAnswer::unanswered) run.tally.window_without_answer = address;
    return true;
}

// Sends one move (to `workspace`, or with `park` to its park) and tallies
// its answer; returns whether it was made, or for a park whether it may
// have been.
bool send(Run& run, const std::string& address, int workspace, bool park) {
    if (!run.progress->held) startMoving(run);
    // Once the compositor is taken to be gone, nothing more is sent: the run
    // ends as soon as the modes are through their lists.
    if (compositorGone(run)) {
        if (!park) tallyMove(run, address, workspace, MoveAnswer{MoveAnswer::unsent, "", false});
        return false;
    }
    if (park)
        return tallyPark(run, address, workspace, parkWindow(run.compositor, address, workspace));
    return tallyMove(run, address, workspace, moveWindowTo(run.compositor, address, workspace));
}

}  // namespace

void noteWindows(Run& run, std::vector<ListedWindow> windows) {
    Progress& progress = *run.progress;
    progress.windows = std::move(windows);
    progress.covering = std::any_of(progress.windows.begin(), progress.windows.end(),
                                    [](const ListedWindow& window) { return window.covering; });
    if (progress.covering) indexWindows(progress);
}

void moveWindow(Run& run, const std::string& address, int workspace) {
    send(run, address, workspace, false);
}

void moveAll(Run& run, const std::vector<std::string>& addresses, int workspace) {
    for (const std::string& address : addresses) {
        if (!covers(run, address)) moveWindow(run, address, workspace);
    }
    if (!run.progress->covering) return;
    for (const std::string& address : addresses) {
        if (covers(run, address)) moveWindow(run, address, workspace);
    }
}

void bringBack(Run& run, const std::vector<ListedWindow>& parked,
               const std::vector<ListedWindow>& covering) {
    std::unordered_set<int> returned_to;
    for (const ListedWindow& window : parked) returned_to.insert(window.workspace);
    std::vector<const ListedWindow*> making_way;
    for (const ListedWindow& window : covering) {
        if (returned_to.count(window.workspace) != 0 &&
            send(run, window.address, window.workspace, true)) {
            making_way.push_back(&window);
        }
    }
    for (const ListedWindow& window : parked) {
        run.parks.windows[window.address] = window.workspace;
        moveWindow(run, window.address, window.workspace);
    }
    for (const ListedWindow* window : making_way) {
        moveWindow(run, window->address, window->workspace);
    }
}

void parkCovering(Run& run, const std::vector<std::string>& addresses, int workspace,
                  const std::vector<std::string>& arriving) {
    if (!run.progress->covering || arriving.empty()) return;
    for (const std::string& address : addresses) {
        if (covers(run, address) && send(run, address, workspace, true)) {
            run.progress->parked_covering.push_back(address);
        }
    }
}

void unpark(Run& run, int workspace) {
    for (const std::string& address : run.progress->parked_covering)
        moveWindow(run, address, workspace);
}

// The windows are where they belong by now: a focus that fails leaves the
// desktop as a run without it would, so its reply is not judged.
void focusAfterMoves(Run& run) {
    const Progress& progress = *run.progress;
    if (progress.workspace_on_screen == 0 || compositorGone(run)) return;
    const std::optional<std::string> chosen =
        windowToFocus(progress.windows, progress.workspace_on_screen);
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
    const Parks& parks = run.parks;
    if (!parks.windows.empty()) line += (line.empty() ? "" : "; ") + parkedClause(parks.windows);
    if (!parks.maybe.empty()) line += (line.empty() ? "" : "; ") + maybeParkedClause(parks.maybe);
    return line;
}
