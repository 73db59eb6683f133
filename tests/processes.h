// Whether a process the tests made never to end is still there.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

/// Whether a process of that id is still there (a zombie is not) a second on:
/// the kernel ends a process killed by SIGKILL at once, but not always before
/// the killer looks.
inline bool stillRunning(const std::string& pid) {
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string number, name, state;
        if (!(stat >> number >> name >> state) || state == "Z") return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
