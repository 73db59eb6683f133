// The dispatches the compositor reads, a move and a focus, each in its two
// forms: the classic one, and the Lua one of a compositor configured in Lua.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// Set when the client list (0.57's) or a move's reply shows a compositor that
/// reads only Lua dispatches; every later dispatch of the run is then Lua.
extern bool lua_dispatch;

/// A dispatch: the program and its arguments, and whether the last is Lua text.
struct Dispatch {
    std::vector<std::string> args;
    bool lua = false;
};

/// "hyprctl dispatch movetoworkspacesilent N,address:ADDRESS".
Dispatch classicMove(const std::string& address, int n);
Dispatch classicFocus(const std::string& address);

/// The Lua forms, which carry the address inside Lua source text: none for an
/// address that is not the compositor's own form (0x and hexadecimal digits).
std::optional<Dispatch> luaMove(const std::string& address, int n);
std::optional<Dispatch> luaFocus(const std::string& address);

/// Whether the reply to a classic dispatch comes from a compositor that reads only Lua.
bool readsOnlyLua(const std::string& reply);

/// Echoes the dispatch under --output, runs it, and returns hyprctl's reply;
/// nothing when the compositor did not answer within the run's patience.
std::optional<std::string> runDispatch(const Dispatch& dispatch);
