// Command line, run and error report of both tools.
#include "entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "exec.h"
#include "focus.h"
#include "lock.h"
#include "moves.h"
#include "text.h"
#include "windowlist.h"

namespace {

// Long enough for any earlier run to finish its moves, short enough that a
// key binding never seems to hang.
const double lock_wait_seconds = 3;

void flushOutput() {
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("could not write to standard output");
}

// Whether standard error reaches no one: closed, or /dev/null, as for the
// command of a key binding, which the compositor starts that way.
bool errorsGoUnseen() {
    struct stat error {};
    if (fstat(STDERR_FILENO, &error) != 0) return errno == EBADF;
    struct stat null {};
    return S_ISCHR(error.st_mode) && stat("/dev/null", &null) == 0 && error.st_rdev == null.st_rdev;
}

// Shows the error line in the compositor's error banner. A request of hyprctl
// rather than a dispatch, so one form for both configuration formats: icon 3
// is the error icon, colour 0 the icon's own. Its reply and any failure to
// start it are ignored: the run has failed already.
void notifyError(const string& line) {
    try {
        exec({"hyprctl", "notify", "3", "10000", "0", line});
    } catch (const std::runtime_error&) {
    }
}

int fail(const char* name, const string& message, bool unseen) {
    // Echoes of the moves already run go out before the error line.
    std::cout.flush();
    std::cerr << name << ": " << message << '\n';
    if (unseen) {
        try {
            notifyError(string(name) + ": " + message);
        } catch (const std::bad_alloc&) {
        }
    }
    return 1;
}

// A handler rather than SIG_IGN: a closed standard output then fails the
// write (EPIPE) instead of killing the run between two moves, and the
// children, whose handlers exec resets, still get the default behaviour.
void ignoreBrokenPipe(int /*signal*/) {}

void run(const char* name, void (*mode)(), int argc, char** argv) {
    if (argc <= 2) {
        std::cout << "Usage: " << name << " [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]" << std::endl;
        return;
    }
    output = argc == 4 && std::strcmp(argv[3], "--output") == 0;
    workspace_a = readWorkspaceNumber(argv[1], "first");
    workspace_b = readWorkspaceNumber(argv[2], "second");
    if (workspace_a > 0 && workspace_b > 0 && workspace_a != workspace_b) {
        const FileDescriptor turn = waitForEarlierRun(lock_wait_seconds);
        getApps();
        mode();
        focusWorkspaceOnScreen();
        reportRefusals();
    } else {
        std::cout << "Nahhh that's stupid" << std::endl;
    }
}

}  // namespace

int readWorkspaceNumber(const char* text, const char* which) {
    const string what = string("the ") + which + " workspace number " + printable(text);
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(what + " is not a number");
    } catch (const std::out_of_range&) {
        throw std::runtime_error(what + " is out of range");
    }
}

int runTool(const char* name, void (*mode)(), int argc, char** argv) {
    // Before the run opens anything: a pipe or the lock file opened later
    // could take descriptor 2 when it is closed.
    const bool unseen = errorsGoUnseen();
    std::ios_base::sync_with_stdio(false);
    catchSignal(SIGPIPE, ignoreBrokenPipe);
    try {
        run(name, mode, argc, argv);
        flushOutput();
        return 0;
    } catch (const std::bad_alloc&) {
        return fail(name, "out of memory", unseen);
    } catch (const std::exception& error) {
        return fail(name, error.what(), unseen);
    }
}
