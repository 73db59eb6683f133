// The one seam to the compositor: the words the tools say to Hyprland, through
// hyprctl, in the form it reads, and what its replies mean. Each request is
// echoed under --output and asked again, within the run's patience, while
// Hyprland does not answer.
#pragma once

#include <optional>
#include <string>

#include "echo.h"
#include "feed.h"
#include "patience.h"

/// The form of dispatch a compositor reads: the classic dispatchers (up to
/// 0.56 with a classic configuration), or only Lua text (0.57 and later, and
/// a Lua configuration).
enum class Dialect { classic, lua };

/// One run's conversation with Hyprland: its patience, the echo, and the
/// dialect, classic till the compositor shows otherwise.
struct Compositor {
    Patience patience{};
    Echo echo{};
    Dialect dialect = Dialect::classic;
};

/// Learns the dialect from the window list: one whose workspace objects
/// carry a "type" comes from 0.57 or later, which reads only Lua. A Lua
/// configuration of an older release shows it by refusing the first
/// classic dispatch; the seam learns that itself.
void learnFromList(Compositor& compositor, bool workspaces_have_type);

/// Whether `address` can go into a dispatch this compositor reads: a Lua-only
/// one takes nothing but its own form, 0x and hexadecimal digits.
bool dispatchCanCarry(const Compositor& compositor, const std::string& address);

/// Whether every dispatch the tools make with `address` fits in one argument
/// of a program, which the system bounds (128 KiB on Linux).
bool dispatchCanHold(const std::string& address);

/// The name of the park for windows that leave `workspace`, "trelka-park-5",
/// and the workspace a park's name says they left.
std::string parkName(int workspace);
std::optional<int> parkedFrom(const std::string& workspace_name);

/// The fixed pipeline that lists the clients as compact JSON, for messages.
extern const char* const client_query;

/// What the client-list pipeline printed, nothing once the run's patience
/// has ended; and the first 64 KiB its last attempt wrote to its standard
/// error, which explain a list that fails.
struct ClientList {
    std::optional<std::string> text;
    std::string errors;
};

/// The client list. Throws std::runtime_error when the pipeline cannot be
/// started. Each attempt's text is handed to `read_along` as it comes: the
/// last call read the text returned.
ClientList listClients(Compositor& compositor, const ReadAlong& read_along);

/// The numbered workspace on the focused monitor, or nothing when Hyprland
/// does not say (an old release, a named workspace, no answer).
std::optional<int> workspaceOnScreen(Compositor& compositor);

/// What became of a move: made, refused, sent but not answered (it may still
/// be made, late), or never sent; and whether hyprctl got it, so that it may
/// have been made whatever the reply said.
struct MoveAnswer {
    enum Outcome { moved, refused, unanswered, unsent } outcome;
    std::string refusal;  // for a refused move, a clause: `reply was "Window not found"`
    bool sent = true;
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

/// Shows `line` in the compositor's error banner, for 10 seconds. Waits
/// `deadline` at most, asks once, and ignores every failure: the run has
/// failed already.
void showErrorBanner(const std::string& line, milliseconds deadline = Bounds{}.banner);
