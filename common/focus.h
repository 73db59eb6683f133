// The focus after the moves. Silent moves never hand the keyboard focus to a
// window that arrives, so a run that empties the workspace on screen would
// leave nothing focused; the run gives the focus to a window there instead.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Compositor;

/// A window of the two workspaces: where it is, its place in the focus
/// history (0: the window focused last; negative: none), and whether it is
/// fullscreen or maximized.
struct TrackedWindow {
    std::string address;
    int workspace;
    int focus_rank;
    bool covering = false;
};

/// One run's plan for the focus: the windows of the two workspaces, in list
/// order, followed through the moves. Made once, with all of them, so that
/// its index by address stays valid.
class FocusPlan {
  public:
    explicit FocusPlan(std::vector<TrackedWindow> windows);
    FocusPlan(const FocusPlan&) = delete;
    FocusPlan& operator=(const FocusPlan&) = delete;

    /// Before the first move: when the focused window is one of those tracked,
    /// asks which workspace is on screen; otherwise the plan does nothing.
    void lookBeforeMoving(Compositor& compositor);
    /// A move the compositor accepted: the window at `address` is now on `workspace`.
    void windowMoved(const std::string& address, int workspace);
    /// After the moves: when the workspace on screen is one of the two, focuses
    /// its window used most recently (a fullscreen or maximized one before any
    /// other), unless that is the focused window and it stayed.
    void focusWorkspaceOnScreen(Compositor& compositor) const;

  private:
    struct Placed {
        TrackedWindow window;
        bool moved = false;
    };
    const Placed* lastUsedOn(int workspace) const;

    std::vector<Placed> placed_;
    std::unordered_multimap<std::string_view, size_t> by_address_;
    int workspace_on_screen_ = 0;  // 0: not known, or not asked
};
