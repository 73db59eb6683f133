// trelka: exchanges the windows of two Hyprland workspaces.
#include "entry.h"
#include "moves.h"
#include "state.h"

namespace {

// Both lists are complete before the first move, so a window moved onto the
// second workspace is not moved back. The second's fullscreen or maximized
// window waits out of the way while the first's windows arrive, then comes
// last to the first, once that one's own has left.
void swapWorkspaces(Run& run) {
    parkCovering(run, windows_b, workspace_b, windows_a);
    moveAll(run, windows_a, workspace_b);
    moveAll(run, windows_b, workspace_a);
}

}  // namespace

int main(int argc, char** argv) {
    const Tool tool = {
        "trelka",
        "Exchanges the windows of two Hyprland workspaces: every window of the first\n"
        "goes to the second, and every window of the second to the first.",
        swapWorkspaces};
    return runTool(tool, argc, argv);
}
