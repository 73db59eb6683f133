// Requests to Hyprland: the classic and Lua forms of each dispatch, the switch
// from one to the other, the echo, and what the run does when Hyprland does
// not answer. hyprctl itself gives up after 5 s with "Hyprland IPC didn't
// respond in time"; a request that timed out may still be carried out late,
// or never. Every request of the tools is idempotent, so asking again is safe.
#include "compositor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "exec.h"
#include "listreader.h"
#include "output.h"
#include "signals.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Args = std::vector<std::string>;

// A busy compositor answers late, well past hyprctl's own 5 s (13 s has been
// seen): a child has this long to answer, so that only one that hangs is
// ended, and a silence of `patience_seconds` still leaves room to ask again.
const milliseconds child_deadline{21000};
// The banner never holds a failed run long.
const milliseconds banner_deadline{3000};
// Between two attempts, so that a hyprctl that gives up at once is not
// started hundreds of times.
const milliseconds pause_between_attempts{250};
// A list that comes back blank only after this long is hyprctl's 5 s wait,
// its words refused by gojq; a missing program makes it blank at once.
const milliseconds slow_blank_list{4000};
// A reply is "ok" or a line of error; a hostile or broken one is cut here.
const size_t reply_limit = 4096;

// What is left of the run's patience: the silence it still takes, or the
// rest of its time, whichever ends first. A stop of the tool itself (Ctrl-Z)
// says nothing of the compositor: the silence counts from the continue.
Clock::duration patienceLeft(Compositor& compositor) {
    if (timesContinued() != compositor.continued) {
        compositor.continued = timesContinued();
        compositor.last_answer = Clock::now();
    }
    const Clock::time_point now = Clock::now();
    return std::min(compositor.last_answer + std::chrono::seconds(patience_seconds),
                    compositor.started + std::chrono::seconds(run_limit_seconds)) -
           now;
}

bool saysNoAnswer(const std::string& reply) {
    return reply.find("IPC didn't respond in time") != std::string::npos;
}

// A start that failed for want of a process slot or memory may pass.
bool passingShortage(const std::system_error& error) {
    return error.code().value() == EAGAIN || error.code().value() == ENOMEM;
}

// An answer, and whether any attempt reached hyprctl at all: a request whose
// every start failed was never sent.
struct Reply {
    std::optional<std::string> text;
    bool sent = false;
};

// A child that a signal ended before it answered, of someone else's or the
// system's: noted for the run's line.
void noteSignal(Compositor& compositor, const ChildOutput& output) {
    if (output.other_signal == 0) return;
    ++compositor.since_answer.killed;
    compositor.since_answer.last_signal = output.other_signal;
}

// What `attempt` gets back, attempted again while it gets no answer
// (nothing), until the run's patience is spent; then the compositor is gone
// and nothing more is sent. `attempt` gets the time it may take.
template <typename Attempt>
Reply untilAnswered(Compositor& compositor, Attempt attempt) {
    Reply reply;
    Unanswered& why = compositor.since_answer;
    while (!compositor.gone) {
        const Clock::duration left = patienceLeft(compositor);
        if (left <= Clock::duration::zero()) break;
        try {
            reply.text = attempt(std::min<Clock::duration>(left, child_deadline));
            reply.sent = true;
            ++why.started;
        } catch (const std::system_error& error) {
            if (!passingShortage(error)) throw;
            ++why.failed_starts;
            why.last_start_error = error.code().value();
        }
        if (reply.text) {
            compositor.last_answer = Clock::now();
            why = Unanswered{};
            return reply;
        }
        std::this_thread::sleep_for(pause_between_attempts);
    }
    compositor.gone = true;
    // Which bound ended it, as it stood then: the run's time came first.
    compositor.too_slow = compositor.started + std::chrono::seconds(run_limit_seconds) <
                          compositor.last_answer + std::chrono::seconds(patience_seconds);
    return reply;
}

milliseconds inMilliseconds(Clock::duration time) {
    return std::chrono::duration_cast<milliseconds>(time);
}

// `text` in single quotes, as a POSIX shell reads it back: a quote inside
// is closed, escaped and reopened ('\'').
std::string shellQuoted(const std::string& text) {
    std::string in_quotes = "'";
    for (const char c : text) {
        if (c == '\'') {
            in_quotes += "'\\''";
        } else {
            in_quotes += c;
        }
    }
    return in_quotes + "'";
}

// Printable ASCII alone: a line end would start a command of its own in the
// echo, and a control byte or one outside ASCII reaches the terminal as one.
bool isPlainText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f;
    });
}

// `text` as one word in the $'...' form of bash, zsh and ksh, every byte that
// is not plain text escaped, so that the line stays one line and the word
// pasted into such a shell is `text` again.
std::string escapedWord(const std::string& text) {
    std::string word = "$'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            word += '\\';
            word += c;
        } else if (c == '\n') {
            word += "\\n";
        } else if (c == '\t') {
            word += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            word += hexEscaped(byte);
        } else {
            word += c;
        }
    }
    return word + "'";
}

// The line --output prints: the program and its arguments joined by spaces,
// as the classic dispatch has always been echoed; the Lua text, full of
// spaces, quotes and parentheses, in single quotes, so that the line pasted
// into a shell runs that same dispatch; an argument that is not plain text
// as one escaped word.
// Each line goes out before its dispatch; one that cannot be written ends
// the echo, and the run goes on with its moves. The time the tool waits for
// its own reader is not Hyprland's: its clocks leave it out.
void echo(Compositor& compositor, const Args& dispatch) {
    if (!compositor.echo) return;
    std::string line;
    for (const std::string& arg : dispatch) {
        const bool lua_text = compositor.lua && &arg == &dispatch.back();
        line += (line.empty() ? "" : " ") + (!isPlainText(arg) ? escapedWord(arg)
                                             : lua_text        ? shellQuoted(arg)
                                                               : arg);
    }
    const Clock::time_point before = Clock::now();
    const bool written = writeNow(STDOUT_FILENO, line + '\n');
    const Clock::duration waited = Clock::now() - before;
    compositor.started += waited;
    compositor.last_answer += waited;
    if (!written) {
        compositor.echo = false;
        compositor.echo_failed = true;
    }
}

// hyprctl's reply to `args`, asked again while Hyprland does not answer: a
// reply that says so, a child the deadline ended, one ended by a signal that
// was not the tool's (killed by someone, or by the system for want of memory).
// An echoed request is echoed once, as its first attempt is made: a request
// the run no longer sends is not echoed.
Reply ask(Compositor& compositor, const Args& args, bool echoed = false) {
    bool echo_pending = echoed;
    return untilAnswered(compositor, [&](Clock::duration limit) {
        if (echo_pending) {
            echo(compositor, args);
            echo_pending = false;
        }
        ChildOutput reply = runProgram(args, ChildLimits{inMilliseconds(limit), reply_limit});
        noteSignal(compositor, reply);
        if (reply.ended_by_deadline || reply.other_signal != 0 || saysNoAnswer(reply.text))
            return std::optional<std::string>();
        return std::optional<std::string>(std::move(reply.text));
    });
}

// A dispatch, echoed as it is sent.
Reply dispatch(Compositor& compositor, const Args& args) { return ask(compositor, args, true); }

// The address becomes part of Lua source text: only the compositor's own
// form can go there, so that no address can change what the text does.
bool isCompositorAddress(const std::string& address) {
    return address.size() > 2 && address.compare(0, 2, "0x") == 0 &&
           address.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

// A workspace as both forms name it: "5", or "name:trelka-park-5".
Args classicMove(const std::string& address, const std::string& workspace) {
    return {"hyprctl", "dispatch", "movetoworkspacesilent", workspace + ",address:" + address};
}

Args luaMove(const std::string& address, const std::string& workspace) {
    return {"hyprctl", "dispatch",
            "hl.dsp.window.move({ workspace = \"" + workspace +
                "\", follow = false, window = \"address:" + address + "\" })"};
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
    if (!reply.text) return {reply.sent ? MoveAnswer::unanswered : MoveAnswer::unsent, ""};
    if (saysOk(*reply.text)) return {MoveAnswer::moved, ""};
    std::string refusal = *reply.text;
    if (!refusal.empty() && refusal.back() == '\n') refusal.pop_back();
    return {MoveAnswer::refused, refusal.empty() ? "got no reply (check that hyprctl is on PATH)"
                                                 : "reply was " + inQuotes(refusal)};
}

MoveAnswer sendMove(Compositor& compositor, const std::string& address,
                    const std::string& workspace) {
    if (!compositor.lua) {
        const Reply reply = dispatch(compositor, classicMove(address, workspace));
        compositor.lua = reply.text && readsOnlyLua(*reply.text);
        if (!compositor.lua) return answerTo(reply);
    }
    if (!isCompositorAddress(address)) {
        return {MoveAnswer::refused, "was not sent: its address " + inQuotes(address) +
                                         " is not 0x and hexadecimal digits"};
    }
    return answerTo(dispatch(compositor, luaMove(address, workspace)));
}

// A move that cannot even be started (no descriptor or memory left) is
// refused with the system's reason, and the next one still runs: the
// report still says what moved and what did not.
MoveAnswer sendMoveOrRefuse(Compositor& compositor, const std::string& address,
                            const std::string& workspace) {
    try {
        return sendMove(compositor, address, workspace);
    } catch (const std::runtime_error& error) {
        return {MoveAnswer::refused, std::string("could not be started (") + error.what() + ")"};
    } catch (const std::bad_alloc&) {
        return {MoveAnswer::refused, "could not be started (out of memory)"};
    }
}

}  // namespace

// A classic dispatch there can never succeed: every move goes in Lua from the first.
void learnFromList(Compositor& compositor, bool workspaces_have_type) {
    compositor.lua = compositor.lua || workspaces_have_type;
}

bool compositorGone(const Compositor& compositor) { return compositor.gone; }

// The attempts since the last answer say which: every one that started was
// ended by a signal, or none could start at all; otherwise Hyprland was silent.
std::string whyGone(const Compositor& compositor, const std::string& request) {
    if (compositor.too_slow) {
        return "Hyprland answered too slowly to be done within " +
               std::to_string(run_limit_seconds) + " seconds";
    }
    const std::string patience = " for " + std::to_string(patience_seconds) + " seconds";
    const std::string asked = request.empty() ? "hyprctl" : request;
    const Unanswered& why = compositor.since_answer;
    if (why.started == 0 && why.failed_starts > 0) {
        return "could not start " + asked + patience + " (" + std::strerror(why.last_start_error) +
               ")";
    }
    if (why.started > 0 && why.killed == why.started) {
        return asked + " was ended by a signal (" + strsignal(why.last_signal) +
               ") at every attempt" + patience;
    }
    return "Hyprland did not answer" + (request.empty() ? "" : " " + request) + patience;
}

bool dispatchCanCarry(const Compositor& compositor, const std::string& address) {
    return !compositor.lua || isCompositorAddress(address);
}

namespace {

const std::string park_prefix = "trelka-park-";

}  // namespace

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

// The shell's status is gojq's: a hyprctl that a signal ended in the
// pipeline leaves only a cut or empty list. A shell that a signal ended is
// asked again.
std::optional<std::string> listClients(Compositor& compositor) {
    return untilAnswered(compositor,
                         [&compositor](Clock::duration limit) {
                             const Clock::time_point start = Clock::now();
                             ChildOutput list =
                                 runShell(client_query, ChildLimits{inMilliseconds(limit)});
                             noteSignal(compositor, list);
                             const bool answered =
                                 !list.ended_by_deadline && list.other_signal == 0 &&
                                 !(isBlank(list.text) && Clock::now() - start >= slow_blank_list);
                             if (!answered) return std::optional<std::string>();
                             return std::optional<std::string>(std::move(list.text));
                         })
        .text;
}

std::optional<int> workspaceOnScreen(Compositor& compositor) {
    std::optional<std::string> reply;
    try {
        reply = ask(compositor, {"hyprctl", "activeworkspace", "-j"}).text;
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
    return sendMoveOrRefuse(compositor, address, std::to_string(workspace));
}

// A named workspace, made by the move and gone once its window leaves; no
// user's numbered workspace is touched. The move is silent like the others,
// so the view stays.
MoveAnswer parkWindow(Compositor& compositor, const std::string& address, int workspace) {
    return sendMoveOrRefuse(compositor, address, "name:" + parkName(workspace));
}

// In the form the moves used: a Lua-only compositor's dialect is known by now.
void focusWindow(Compositor& compositor, const std::string& address) {
    Args focus = {"hyprctl", "dispatch", "focuswindow", "address:" + address};
    if (compositor.lua) {
        if (!isCompositorAddress(address)) return;
        focus = {"hyprctl", "dispatch", "hl.dsp.focus({ window = \"address:" + address + "\" })"};
    }
    try {
        dispatch(compositor, focus);
    } catch (const std::runtime_error&) {
    }
}

void showErrorBanner(const std::string& line) {
    try {
        runProgram({"hyprctl", "notify", "3", "10000", "0", line},
                   ChildLimits{banner_deadline, reply_limit});
    } catch (const std::runtime_error&) {
    }
}
