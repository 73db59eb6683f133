// morvalen: moves every window of one Hyprland workspace onto another.
#include "entry.h"
#include "moves.h"
#include "run.h"
#include "state.h"

namespace {

void dumptoWorkspace(Run& run) {
    for (const string& address : windows_a) moveWindow(run, address, workspace_b);
}

}  // namespace

int main(int argc, char** argv) { return runTool("morvalen", dumptoWorkspace, argc, argv); }
