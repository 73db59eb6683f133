// The two forms of each dispatch, and the guard of the Lua form beside it.
#include "dispatch.h"

#include <iostream>

#include "compositor.h"
#include "state.h"

bool lua_dispatch = false;

namespace {

// `text` in single quotes, as a POSIX shell reads it back: a quote inside
// is closed, escaped and reopened ('\'').
string shellQuoted(const string& text) {
    string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The line --output prints: the program and its arguments joined by spaces,
// as the classic dispatch has always been echoed; the Lua text, full of
// spaces, quotes and parentheses, in single quotes, so that the line pasted
// into a shell runs that same dispatch.
string echoOf(const Dispatch& dispatch) {
    string echo;
    for (const string& arg : dispatch.args) {
        const bool lua_text = dispatch.lua && &arg == &dispatch.args.back();
        echo += (echo.empty() ? "" : " ") + (lua_text ? shellQuoted(arg) : arg);
    }
    return echo;
}

// The address becomes part of Lua source text: only the compositor's own
// form can go there, so that no address can change what the text does.
bool isCompositorAddress(const string& address) {
    return address.size() > 2 && address.compare(0, 2, "0x") == 0 &&
           address.find_first_not_of("0123456789abcdefABCDEF", 2) == string::npos;
}

std::optional<Dispatch> luaDispatch(const string& address, const string& lua) {
    if (!isCompositorAddress(address)) return std::nullopt;
    return Dispatch{{"hyprctl", "dispatch", lua}, true};
}

}  // namespace

Dispatch classicMove(const string& address, int n) {
    return Dispatch{{"hyprctl", "dispatch", "movetoworkspacesilent",
                     std::to_string(n) + ",address:" + address}};
}

Dispatch classicFocus(const string& address) {
    return Dispatch{{"hyprctl", "dispatch", "focuswindow", "address:" + address}};
}

std::optional<Dispatch> luaMove(const string& address, int n) {
    return luaDispatch(address, "hl.dsp.window.move({ workspace = \"" + std::to_string(n) +
                                    "\", follow = false, window = \"address:" + address + "\" })");
}

std::optional<Dispatch> luaFocus(const string& address) {
    return luaDispatch(address, "hl.dsp.focus({ window = \"address:" + address + "\" })");
}

// A compositor configured in Lua wraps a classic dispatch in hl.dispatch(...),
// fails to run it, and says so.
bool readsOnlyLua(const string& reply) {
    return reply.compare(0, 6, "error:") == 0 && reply.find("hl.dispatch") != string::npos;
}

std::optional<string> runDispatch(const Dispatch& dispatch) {
    if (output) std::cout << echoOf(dispatch) << '\n';
    return askHyprctl(dispatch.args);
}
