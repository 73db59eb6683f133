// The one seam to the compositor: everything the tools ask Hyprland, through
// hyprctl, in the form it reads, echoed under --output, each request with a
// deadline and asked again while Hyprland does not answer, until it answers
// or has answered nothing for `patience_seconds`.
#pragma once

#include <chrono>
#include <optional>
#include <string>

/// How long a silence lasts (no answer to any request) before the run takes
/// the compositor for gone. A slow compositor that answers is not silent.
constexpr int patience_seconds = 30;

/// The most a run waits for its answers in all, however slowly they come: a
/// desktop of a few dozen windows still gets every move.
constexpr int run_limit_seconds = 600;

/// Why the attempts since the last answer got none, for the run's line: the
/// attempts started, those of them a signal ended (the last signal), and the
/// starts that failed for want of a process slot or memory (the last reason).
struct Unanswered {
    int started = 0;
    int killed = 0;
    int last_signal = 0;
    int failed_starts = 0;
    int last_start_error = 0;
};

/// One run's conversation with Hyprland.
struct Compositor {
    bool echo = false;         // --output: print each dispatch as it is sent
    bool lua = false;          // it reads only Lua dispatches (0.57, or a Lua configuration)
    bool gone = false;         // its patience ran out: nothing more is sent
    bool too_slow = false;     // and the run's time ran out before the silence
    bool echo_failed = false;  // standard output took no more: the echo ended
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Its last answer (or the start, or the tool's last continue after a stop).
    std::chrono::steady_clock::time_point last_answer = started;
    int continued = 0;  // the tool's continues after a stop, as last seen
    Unanswered since_answer{};
};

/// What the window list says of the compositor: one that writes a "type" in
/// its windows' workspace objects (0.57 and later) reads only Lua dispatches.
void learnFromList(Compositor& compositor, bool workspaces_have_type);

/// Whether the run's patience is spent: the compositor is taken to be gone,
/// and nothing more is sent.
bool compositorGone(const Compositor& compositor);

/// Why the run's patience ran out, for its line: "Hyprland did not answer
/// for 30 seconds", "could not start hyprctl for 30 seconds (Resource
/// temporarily unavailable)", ... `request` names what was asked, if not a
/// dispatch.
std::string whyGone(const Compositor& compositor, const std::string& request = "");

/// Whether `address` can go into a dispatch this compositor reads: a Lua-only
/// one takes nothing but its own form, 0x and hexadecimal digits.
bool dispatchCanCarry(const Compositor& compositor, const std::string& address);

/// The name of the park for windows that leave `workspace`, "trelka-park-5",
/// and the workspace a park's name says they left.
std::string parkName(int workspace);
std::optional<int> parkedFrom(const std::string& workspace_name);

/// The fixed pipeline that lists the clients as compact JSON, for messages.
extern const char* const client_query;

/// The text the client-list pipeline prints; nothing once the run's
/// patience is spent. Throws std::runtime_error when it cannot be started.
std::optional<std::string> listClients(Compositor& compositor);

/// The numbered workspace on the focused monitor, or nothing when Hyprland
/// does not say (an old release, a named workspace, no answer).
std::optional<int> workspaceOnScreen(Compositor& compositor);

/// What became of a move: made, refused, sent but not answered (it may still
/// be made, late), or never sent.
struct MoveAnswer {
    enum Outcome { moved, refused, unanswered, unsent } outcome;
    std::string refusal;  // for a refused move, a clause: `reply was "Window not found"`
};

/// Moves the window at `address` to `workspace`, without following it. A
/// classic dispatch that a Lua-only compositor refuses is sent again in Lua,
/// and so is every later dispatch of the run.
MoveAnswer moveWindowTo(Compositor& compositor, const std::string& address, int workspace);

/// Moves the window at `address` to the park of `workspace`, a workspace of
/// its own, out of sight, till a move sends it on: there nothing arrives that
/// could take its fullscreen or maximized state away.
MoveAnswer parkWindow(Compositor& compositor, const std::string& address, int workspace);

/// Gives the keyboard focus to the window at `address`; its answer is not judged.
void focusWindow(Compositor& compositor, const std::string& address);

/// Shows `line` in the compositor's error banner, for 10 seconds. Waits a few
/// seconds at most, asks once, and ignores every failure: the run has failed already.
void showErrorBanner(const std::string& line);
