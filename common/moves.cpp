// One window's move, the switch to Lua dispatches, and the tally of refusals.
#include "moves.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "compositor.h"
#include "dispatch.h"
#include "focus.h"
#include "text.h"

MoveTally move_tally;

namespace {

void refuse(const std::string& what) {
    if (++move_tally.refused == 1) move_tally.first_refusal = what;
}

// Counts a refused move; a move the compositor accepted moves the window
// along for the focus step.
void tally(std::string reply, const std::string& address, int n) {
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    if (reply == "ok") return windowMoved(address, n);
    refuse(reply.empty() ? "got no reply (check that hyprctl is on PATH)"
                         : "reply was " + printable(reply));
}

// A move that got no answer within the run's patience may or may not have
// been made, late.
void noAnswer(const std::string& address) { move_tally.unanswered = address; }

void sendMove(const std::string& address, int n) {
    if (!lua_dispatch) {
        const std::optional<std::string> reply = runDispatch(classicMove(address, n));
        if (!reply) return noAnswer(address);
        lua_dispatch = readsOnlyLua(*reply);
        if (!lua_dispatch) return tally(*reply, address, n);
    }
    const std::optional<Dispatch> move = luaMove(address, n);
    if (!move) {
        return refuse("was not sent: its address " + printable(address) +
                      " is not 0x and hexadecimal digits");
    }
    const std::optional<std::string> reply = runDispatch(*move);
    if (!reply) return noAnswer(address);
    tally(*reply, address, n);
}

// The first few windows of `addresses`, and how many more.
std::string listOf(const std::vector<std::string>& addresses) {
    const size_t shown = std::min<size_t>(addresses.size(), 5);
    std::string list;
    for (size_t index = 0; index < shown; ++index) {
        list += (index == 0 ? "" : ", ") + printable(addresses[index]);
    }
    if (addresses.size() > shown) {
        list += " and " + std::to_string(addresses.size() - shown) + " more";
    }
    return list;
}

}  // namespace

void moveWindow(const std::string& address, int n) {
    // Silent moves never hand focus to a window that arrives, so the run
    // must know, before anything leaves, whether the user looks at one of
    // the two workspaces.
    if (move_tally.run == 0) lookBeforeMoving();
    ++move_tally.run;
    // Once the compositor is taken to be gone, nothing more is sent: the run
    // ends as soon as the modes are through their lists.
    if (compositorGone()) return move_tally.not_sent.push_back(address);
    // A move that cannot even be started (no descriptor or memory left) is
    // refused with the system's reason, and the next one still runs.
    try {
        sendMove(address, n);
    } catch (const std::runtime_error& error) {
        refuse(std::string("could not be started (") + error.what() + ")");
    }
}

void reportRefusals() {
    std::string line;
    if (compositorGone()) {
        const size_t made = static_cast<size_t>(move_tally.run - move_tally.refused) -
                            move_tally.not_sent.size() - (move_tally.unanswered ? 1 : 0);
        line = "Hyprland did not answer for " + std::to_string(patience_seconds) +
               " seconds: " + std::to_string(made) + " of " + std::to_string(move_tally.run) +
               " moves were made";
        if (move_tally.unanswered) {
            line += "; no answer to the move of " + printable(*move_tally.unanswered);
        }
        if (!move_tally.not_sent.empty()) line += "; not moved: " + listOf(move_tally.not_sent);
        if (!move_tally.unanswered && move_tally.not_sent.empty()) line += ", but not the focus";
    }
    if (move_tally.refused > 0) {
        line += (line.empty() ? "" : "; ") + std::to_string(move_tally.refused) + " of " +
                std::to_string(move_tally.run) + " moves were refused; the first " +
                move_tally.first_refusal;
    }
    if (!line.empty()) throw std::runtime_error(line);
}
