// Requests to Hyprland: the classic and Lua forms of each dispatch, the switch
// from one to the other, and what a reply means.
#include "compositor.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "exec.h"
#include "listreader.h"
#include "output.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// A reply is "ok", a line of error, or the workspace on screen with the
// focused window's title, which an application makes as long as it likes;
// a hostile or broken one is cut here, far beyond any real title.
const size_t reply_limit = size_t{1} << 20;

// hyprctl's own words when Hyprland does not answer, its whole first line:
// a reply that merely holds them (a title, an address) is an answer.
bool saysNoAnswer(const std::string& reply) {
    const std::string words = "Hyprland IPC didn't respond in time";
    return reply.compare(0, words.size(), words) == 0 &&
           (reply.size() == words.size() || reply[words.size()] == '\n');
}

// What an attempt's child got: its text is the answer, unless its deadline
// or a signal not the tool's ended it, or the text itself says no answer came.
Attempt attemptOf(ChildOutput& output, bool says_no_answer) {
    Attempt attempt{std::nullopt, output.other_signal, output.ended_by_deadline};
    if (!output.ended_by_deadline && output.other_signal == 0 && !says_no_answer)
        attempt.answer = std::move(output.text);
    return attempt;
}

// After an attempt: an echo that its child wrote is done with, and the time
// the tool waited for its own reader is not Hyprland's.
void settleEcho(Compositor& compositor, std::optional<Preface>& echo_line) {
    if (!echo_line || !echo_line->started) return;
    leaveOut(compositor.patience, echo_line->waited);
    if (!echo_line->written) echoEnded(compositor.echo);
    echo_line.reset();
}

// hyprctl's reply to `args`, asked again while Hyprland does not answer: a
// reply that says so, a child the deadline ended, one ended by a signal that
// was not the tool's (killed by someone, or by the system for want of memory).
// A dispatch is echoed once, by the first attempt's child as it starts: a
// request the run never sends, for want of a process slot, is not echoed.
Reply ask(Compositor& compositor, const Args& args, bool dispatch = true) {
    std::optional<Preface> echo_line;
    if (dispatch && compositor.echo.on) {
        const bool source_text = compositor.dialect == Dialect::lua;
        echo_line = Preface{writableEnd(STDOUT_FILENO), echoLine(args, source_text) + '\n',
                            compositor.patience.bounds.drain};
    }
    return untilAnswered(compositor.patience, [&](milliseconds limit) {
        ChildLimits limits{limit, reply_limit};
        limits.preface = echo_line ? &*echo_line : nullptr;
        ChildOutput reply;
        try {
            reply = runProgram(args, limits);
        } catch (...) {
            settleEcho(compositor, echo_line);
            throw;
        }
        settleEcho(compositor, echo_line);
        if (reply.start_error != 0) {
            throw std::system_error(reply.start_error, std::generic_category(), args[0]);
        }
        return attemptOf(reply, saysNoAnswer(reply.text));
    });
}

// The address becomes part of Lua source text: only the compositor's own
// form can go there, so that no address can change what the text does.
bool isCompositorAddress(const std::string& address) {
    return address.size() > 2 && address.compare(0, 2, "0x") == 0 &&
           address.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

// Each dispatch in each dialect. A workspace as both name it: "5", or
// "name:trelka-park-5".
Args moveIn(Dialect dialect, const std::string& address, const std::string& workspace) {
    if (dialect == Dialect::classic) {
        return {"hyprctl", "dispatch", "movetoworkspacesilent", workspace + ",address:" + address};
    }
    return {"hyprctl", "dispatch",
            "hl.dsp.window.move({ workspace = \"" + workspace +
                "\", follow = false, window = \"address:" + address + "\" })"};
}

Args focusIn(Dialect dialect, const std::string& address) {
    if (dialect == Dialect::classic) {
        return {"hyprctl", "dispatch", "focuswindow", "address:" + address};
    }
    return {"hyprctl", "dispatch", "hl.dsp.focus({ window = \"address:" + address + "\" })"};
}

// Whether `address` can go into a dispatch of `dialect`.
bool carries(Dialect dialect, const std::string& address) {
    return dialect == Dialect::classic || isCompositorAddress(address);
}

// A compositor configured in Lua wraps a classic dispatch in hl.dispatch(...),
// fails to run it, and says so.
bool readsOnlyLua(const std::string& reply) {
    return reply.compare(0, 6, "error:") == 0 && reply.find("hl.dispatch") != std::string::npos;
}

// "ok", whatever white space a wrapper of hyprctl adds after it.
bool saysOk(const std::string& reply) {
    const size_t end = reply.find_last_not_of(" \t\r\n");
    return end == 1 && reply.compare(0, 2, "ok") == 0;
}

MoveAnswer answerTo(const Reply& reply) {
    if (!reply.text) {
        return {reply.sent ? MoveAnswer::unanswered : MoveAnswer::unsent, "", reply.sent};
    }
    if (saysOk(*reply.text)) return {MoveAnswer::moved, ""};
    std::string refusal = *reply.text;
    if (!refusal.empty() && refusal.back() == '\n') refusal.pop_back();
    return {MoveAnswer::refused,
            refusal.empty() ? "got an empty reply" : "reply was " + inQuotes(refusal)};
}

// The classic form until the compositor shows that it reads only Lua: then
// the same move again in Lua, and every later one. A move that cannot even
// be started (no descriptor or memory left) is refused with the system's
// reason, and the next one still runs: the report still says what moved and
// what did not.
MoveAnswer sendMove(Compositor& compositor, const std::string& address,
                    const std::string& workspace) {
    try {
        if (compositor.dialect == Dialect::classic) {
            const Reply reply = ask(compositor, moveIn(Dialect::classic, address, workspace));
            if (!reply.text || !readsOnlyLua(*reply.text)) return answerTo(reply);
            compositor.dialect = Dialect::lua;
        }
        if (!carries(compositor.dialect, address)) {
            return {MoveAnswer::refused,
                    "was not sent: its address " + inQuotes(address) +
                        " is not 0x and hexadecimal digits",
                    false};
        }
        return answerTo(ask(compositor, moveIn(compositor.dialect, address, workspace)));
    } catch (const std::runtime_error& error) {
        return {MoveAnswer::refused, std::string("could not be started (") + error.what() + ")",
                false};
    } catch (const std::bad_alloc&) {
        return {MoveAnswer::refused, "could not be started (out of memory)", false};
    }
}

const std::string park_prefix = "trelka-park-";

}  // namespace

void learnFromList(Compositor& compositor, bool workspaces_have_type) {
    if (workspaces_have_type) compositor.dialect = Dialect::lua;
}

bool dispatchCanCarry(const Compositor& compositor, const std::string& address) {
    return carries(compositor.dialect, address);
}

// Linux takes no argument of more than 32 pages, its NUL included; the
// longest a dispatch makes is a Lua park, to the park of the largest number.
bool dispatchCanHold(const std::string& address) {
    const size_t argument_limit = size_t{32} * 4096;
    static const size_t around =
        moveIn(Dialect::lua, "", "name:" + parkName(INT_MAX)).back().size();
    return address.size() + around < argument_limit;
}

std::string parkName(int workspace) { return park_prefix + std::to_string(workspace); }

// Only the names parkName() writes: digits without a leading zero, in an int.
std::optional<int> parkedFrom(const std::string& workspace_name) {
    if (workspace_name.compare(0, park_prefix.size(), park_prefix) != 0) return std::nullopt;
    const std::string number = workspace_name.substr(park_prefix.size());
    if (number.empty() || number.size() > 10 || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long workspace = std::stoll(number);
    if (workspace > INT_MAX) return std::nullopt;
    return static_cast<int>(workspace);
}

const char* const client_query = "hyprctl clients -j | gojq -c -M";

// What of the pipeline's standard error is kept, to be shown.
const size_t errors_shown = 65536;

// The shell's status is gojq's: a hyprctl that a signal ended in the
// pipeline leaves only a cut or empty list. A shell that a signal ended is
// asked again. What the pipeline writes to its standard error (gojq's
// complaint about a list hyprctl did not give) is kept from its last
// attempt: a compositor asked fifteen times says so once.
ClientList listClients(Compositor& compositor, const ReadAlong& read_along) {
    ClientList list;
    const milliseconds blank_list = compositor.patience.bounds.blank_list;
    list.text =
        untilAnswered(compositor.patience, [&list, &read_along, blank_list](milliseconds limit) {
            const Clock::time_point start = Clock::now();
            ChildOutput output =
                runShell(client_query, ChildLimits{limit, SIZE_MAX, errors_shown}, read_along);
            list.errors = std::move(output.errors);
            const bool blank_late = isBlank(output.text) && Clock::now() - start >= blank_list;
            return attemptOf(output, blank_late);
        }).text;
    return list;
}

std::optional<int> workspaceOnScreen(Compositor& compositor) {
    std::optional<std::string> reply;
    try {
        reply = ask(compositor, {"hyprctl", "activeworkspace", "-j"}, false).text;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    if (!reply) return std::nullopt;
    const nlohmann::json workspace = nlohmann::json::parse(*reply, nullptr, false);
    if (!workspace.is_object()) return std::nullopt;
    const auto id = workspace.find("id");
    if (id == workspace.end()) return std::nullopt;
    const std::optional<int> number = intValue(*id);
    if (!number || *number <= 0) return std::nullopt;
    return number;
}

MoveAnswer moveWindowTo(Compositor& compositor, const std::string& address, int workspace) {
    return sendMove(compositor, address, std::to_string(workspace));
}

// A named workspace, made by the move and gone once its window leaves; no
// user's numbered workspace is touched. The move is silent like the others,
// so the view stays.
MoveAnswer parkWindow(Compositor& compositor, const std::string& address, int workspace) {
    return sendMove(compositor, address, "name:" + parkName(workspace));
}

// In the form the moves used: a Lua-only compositor's dialect is known by now.
void focusWindow(Compositor& compositor, const std::string& address) {
    if (!carries(compositor.dialect, address)) return;
    try {
        ask(compositor, focusIn(compositor.dialect, address));
    } catch (const std::runtime_error&) {
    }
}

void showErrorBanner(const std::string& line, milliseconds deadline) {
    try {
        runProgram({"hyprctl", "notify", "3", "10000", "0", line},
                   ChildLimits{deadline, reply_limit});
    } catch (const std::runtime_error&) {
    }
}
