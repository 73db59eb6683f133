// One window's move, the switch to Lua dispatches, and the tally of refusals.
#include "moves.h"

#include <stdexcept>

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

void sendMove(const std::string& address, int n) {
    if (!lua_dispatch) {
        const std::string reply = runDispatch(classicMove(address, n));
        lua_dispatch = readsOnlyLua(reply);
        if (!lua_dispatch) return tally(reply, address, n);
    }
    const std::optional<Dispatch> move = luaMove(address, n);
    if (!move) {
        return refuse("was not sent: its address " + printable(address) +
                      " is not 0x and hexadecimal digits");
    }
    tally(runDispatch(*move), address, n);
}

}  // namespace

void moveWindow(const std::string& address, int n) {
    // Silent moves never hand focus to a window that arrives, so the run
    // must know, before anything leaves, whether the user looks at one of
    // the two workspaces.
    if (move_tally.run == 0) lookBeforeMoving();
    ++move_tally.run;
    // A move that cannot even be started (no descriptor or memory left) is
    // refused with the system's reason, and the next one still runs.
    try {
        sendMove(address, n);
    } catch (const std::runtime_error& error) {
        refuse(std::string("could not be started (") + error.what() + ")");
    }
}

void reportRefusals() {
    if (move_tally.refused == 0) return;
    throw std::runtime_error(std::to_string(move_tally.refused) + " of " +
                             std::to_string(move_tally.run) + " moves were refused; the first " +
                             move_tally.first_refusal);
}
