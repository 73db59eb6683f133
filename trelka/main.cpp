// trelka: exchanges the windows of two Hyprland workspaces.
#include "entry.h"
#include "moves.h"
#include "run.h"
#include "state.h"

namespace {

// Both lists are complete before the first move, so a window moved onto the
// second workspace is not moved back.
void swapWorkspaces(Run& run) {
    for (const string& address : windows_a) moveWindow(run, address, workspace_b);
    for (const string& address : windows_b) moveWindow(run, address, workspace_a);
}

}  // namespace

int main(int argc, char** argv) { return runTool("trelka", swapWorkspaces, argc, argv); }
