// morvalen: moves every window of one Hyprland workspace onto another.
#include "entry.h"
#include "moves.h"
#include "state.h"

namespace {

// The second workspace's fullscreen or maximized window waits out of the way
// while the first's windows arrive, and comes back last: it stays as it was,
// and an arriving one gives way to it.
void dumptoWorkspace(Run& run) {
    parkCovering(run, windows_b, workspace_b, windows_a);
    moveAll(run, windows_a, workspace_b);
    unpark(run, workspace_b);
}

}  // namespace

int main(int argc, char** argv) {
    const Tool tool = {
        "morvalen",
        "Moves every window of one Hyprland workspace onto another: the windows of the\n"
        "first go to the second, where its own stay.",
        dumptoWorkspace};
    return runTool(tool, argc, argv);
}
