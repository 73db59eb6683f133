// A stand-in for Hyprland's hyprctl, for the tests and the demo. It keeps a
// desktop (the client list) in a JSON file and answers the requests the
// tools make, as the real program does:
//   hyprctl clients -j
//   hyprctl activeworkspace -j
//   hyprctl dispatch movetoworkspacesilent N,address:A
//   hyprctl dispatch 'hl.dsp.window.move({ workspace = "N", follow = false, window = "address:A"
//   })'
//   hyprctl dispatch focuswindow address:A
//   hyprctl dispatch 'hl.dsp.focus({ window = "address:A" })'
//   hyprctl notify ICON TIME_MS COLOR MESSAGE
// A focus puts the window first in the clients' "focusHistoryID" order. A move
// target is a workspace number or "name:NAME". A window's "fullscreen" (0
// none, 1 maximized, 2 fullscreen) covers its workspace; windows that arrive
// there take the state away as the real releases do (see coverArrivals).
// Its settings, and the faults it can play, are the table in
// docs/development.md ("The stand-in compositor").
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "standin.h"

int main(int argc, char** argv) {
    try {
        logInvocation(argc, argv);
        noteSignalState();
        if (environment("FAKE_HYPRCTL_DOWN") != nullptr ||
            environment("FAKE_HYPRCTL_STATE") == nullptr) {
            return notRunning();
        }
        const std::vector<std::string> args(argv + 1, argv + argc);
        const long number = invocationNumber();
        sendSignal(number);
        die(number);
        pauseTool(number);
        takeProcessSlots(number);
        if (inRange("FAKE_HYPRCTL_HANG", number)) neverEnd();
        if (waitForStall(number)) return noAnswer(args);
        if (inRange("FAKE_HYPRCTL_LINGER", number)) {
            answer(args);
            std::cout.flush();
            close(STDOUT_FILENO);
            neverEnd();
        }
        answerSlowly(args, number);
        return answer(args);
    } catch (const std::exception& error) {
        std::cerr << "hyprctl (stand-in): " << error.what() << "\n";
        return 2;
    }
}
