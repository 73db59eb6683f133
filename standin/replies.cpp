// The replies of each release to the requests the tools make: the classic
// dispatch, the Lua one, which a 0.57 or a Lua configuration reads alone, and
// the refusals and errors of each.
#include "standin.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lua names a chunk of source by its first 45 bytes, then "...".
std::string chunkName(const std::string& source) {
    const size_t shown = 45;
    return "[string \"" + (source.size() < shown ? source : source.substr(0, shown) + "...") +
           "\"]";
}

int replyToMove(const std::string& workspace, const std::string& address) {
    if (environment("FAKE_HYPRCTL_REPLY_BYTES") != nullptr) {
        // Block by block, so that a flood costs the stand-in no memory.
        std::cout << "error: ";
        const std::string block(65536, 'x');
        for (auto left = static_cast<unsigned long>(settingValue("FAKE_HYPRCTL_REPLY_BYTES", 0));
             left > 0 && std::cout;) {
            const unsigned long part = std::min<unsigned long>(left, block.size());
            std::cout.write(block.data(), static_cast<std::streamsize>(part));
            left -= part;
        }
        return reply("", 7);
    }
    if (named("FAKE_HYPRCTL_FAILING", address))
        return reply("error: the window could not be moved", 7);
    return reply(moveClient(workspace, address), 0);
}

// What Lua reads first in a classic dispatch's argument: a number, or a name.
std::string firstToken(const std::string& text) {
    const char* const part =
        std::isdigit(static_cast<unsigned char>(text[0])) != 0
            ? "0123456789"
            : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    return text.substr(0, text.find_first_not_of(part));
}

// A Lua configuration runs a classic dispatch as hl.dispatch(...) source, which
// does not parse; 0.57 puts Lua's error code after "error:".
int refuseClassic(const std::string& dispatcher, const std::string& target) {
    const std::string code = release057() ? " 3" : "";
    return reply("error:" + code + " " +
                     chunkName("return hl.dispatch(" + dispatcher + " " + target + ")") +
                     ":1: ')' expected near '" + firstToken(target) +
                     "'\n\n → Note: dispatch in lua is a shorthand for hl.dispatch(...), your "
                     "syntax might need to be updated.",
                 7);
}

int classicMove(const std::string& target) {
    if (luaOnly()) return refuseClassic("movetoworkspacesilent", target);
    static const std::regex form(R"(([1-9][0-9]{0,8}|name:[-\w]+),address:([\s\S]*))");
    std::smatch parts;
    if (!std::regex_match(target, parts, form)) return reply("Invalid workspace", 0);
    return replyToMove(parts[1], parts[2]);
}

int classicFocus(const std::string& target) {
    if (luaOnly()) return refuseClassic("focuswindow", target);
    const std::string prefix = "address:";
    if (target.compare(0, prefix.size(), prefix) != 0) return reply("Invalid window", 0);
    return reply(focusClient(target.substr(prefix.size())), 0);
}

int luaDispatch(const std::string& source) {
    static const std::regex move(
        R"re(hl\.dsp\.window\.move\(\{ workspace = "([1-9][0-9]{0,8}|name:[-\w]+)", follow = false, )re"
        R"re(window = "address:(0x[0-9a-fA-F]+)" \}\))re");
    static const std::regex focus(
        R"re(hl\.dsp\.focus\(\{ window = "address:(0x[0-9a-fA-F]+)" \}\))re");
    std::smatch parts;
    if (!luaOnly()) return reply("Invalid dispatcher", 0);
    if (std::regex_match(source, parts, move)) return replyToMove(parts[1], parts[2]);
    if (std::regex_match(source, parts, focus)) return reply(focusClient(parts[1]), 0);
    return reply("error: [string \"return " + source + "\"]: cannot run this dispatch", 7);
}

int dispatch(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[1] == "movetoworkspacesilent") return classicMove(args[2]);
    if (args.size() == 3 && args[1] == "focuswindow") return classicFocus(args[2]);
    if (args.size() == 2) return luaDispatch(args[1]);
    return reply("Invalid dispatcher", 0);
}

}  // namespace

int answer(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "clients" && args[1] == "-j") return listClients();
    if (args.size() == 2 && args[0] == "activeworkspace" && args[1] == "-j") {
        return activeWorkspace();
    }
    if (!args.empty() && args[0] == "dispatch") return dispatch(args);
    // ICON TIME_MS COLOR MESSAGE...: a banner on the focused monitor.
    if (args.size() >= 5 && args[0] == "notify") return reply("ok", 0);
    return reply("unknown request", 0);
}

// A stopped compositor: hyprctl gives up; a classic move is made all the same.
int noAnswer(const std::vector<std::string>& args) {
    if (!luaOnly() && !args.empty() && args[0] == "dispatch") {
        std::stringstream unread;
        std::streambuf* const shown = std::cout.rdbuf(unread.rdbuf());
        answer(args);
        std::cout.rdbuf(shown);
    }
    return reply("Hyprland IPC didn't respond in time\n\nCouldn't read (6)", 6);
}
