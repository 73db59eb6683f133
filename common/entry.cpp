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
#include "lock.h"
#include "moves.h"
#include "output.h"
#include "signals.h"
#include "text.h"
#include "windowlist.h"

namespace {

const char* const not_written = "could not write to standard output";

void say(const string& line) {
    if (!writeNow(STDOUT_FILENO, line + '\n')) throw std::runtime_error(not_written);
}

// Whether standard error reaches no one: closed, or /dev/null, as for the
// command of a key binding, which the compositor starts that way.
bool errorsGoUnseen() {
    struct stat error {};
    if (fstat(STDERR_FILENO, &error) != 0) return errno == EBADF;
    struct stat null {};
    return S_ISCHR(error.st_mode) && stat("/dev/null", &null) == 0 && error.st_rdev == null.st_rdev;
}

// The most of an error line the banner gets. Quoted texts are cut well
// before; this keeps any other long part (a path from the environment) from
// making the banner's start fail.
const size_t banner_limit = 1000;

int fail(const char* name, const string& message, bool unseen) {
    writeNow(STDERR_FILENO, string(name) + ": " + message + '\n');
    if (unseen) {
        try {
            showErrorBanner(cutShort(string(name) + ": " + message, banner_limit));
        } catch (const std::bad_alloc&) {
        }
    }
    return 1;
}

// The status of `step`, or 1 and its line when it fails.
template <typename Step>
int reported(const char* name, bool unseen, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return fail(name, "out of memory", unseen);
    } catch (const std::exception& error) {
        return fail(name, error.what(), unseen);
    }
}

// A handler rather than SIG_IGN: a closed standard output (SIGPIPE), or one
// past the file size limit (SIGXFSZ), then fails the write (EPIPE, EFBIG)
// instead of killing the run between two moves, and the children, whose
// handlers exec resets, still get the default behaviour.
void failTheWrite(int /*signal*/) {}

// The run proper, once the numbers are accepted and the turn is ours. What
// went wrong is said while the run still holds the termination signals: a
// held one acts only once the line and the banner are out.
int moveWindows(const char* name, void (*mode)(Run&), const Bounds& bounds, bool unseen) {
    Run run{Compositor{Patience{bounds}, Echo{output}}};
    ListSummary listed = getApps(run.compositor);
    learnFromList(run.compositor, listed.workspaces_have_type);
    refuseUnsendable(listed, run.compositor);
    noteWindows(run, std::move(listed.windows));
    return reported(name, unseen, [&] {
        // Whatever the two workspaces, no window stays out of sight that an
        // earlier run left there.
        bringBack(run, listed.parked, listed.covering);
        mode(run);
        focusAfterMoves(run);
        const string trouble = whatWentWrong(run);
        if (!trouble.empty()) throw std::runtime_error(trouble);
        if (run.compositor.echo.failed) throw std::runtime_error(not_written);
        return 0;
    });
}

string usageLine(const char* name) {
    return string("Usage: ") + name + " [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]";
}

// The usage line, as it stands, then the rest of what a user asks --help for.
string help(const char* name, const char* summary) {
    return usageLine(name) + "\n" + summary +
           "\n\n"
           "  --output   after the two numbers: print each command sent to Hyprland\n"
           "  --version  print the version and exit\n"
           "  --help     print this help and exit (also -h)\n\n"
           "Key bindings, exit statuses and messages: man " +
           name;
}

bool isHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// What the command line asks for: the version, the help, the usage line,
// the refusal, or the moves.
int obeyCommandLine(const Tool& tool, int argc, char** argv, bool unseen) {
    const char* const name = tool.name;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        say(string(name) + " " + TRELKA_VERSION);
        return 0;
    }
    if (argc == 2 && isHelp(argv[1])) {
        say(help(name, tool.summary));
        return 0;
    }
    if (argc <= 2) {
        say(usageLine(name));
        return 0;
    }
    output = argc == 4 && std::strcmp(argv[3], "--output") == 0;
    workspace_a = readWorkspaceNumber(argv[1], "first");
    workspace_b = readWorkspaceNumber(argv[2], "second");
    if (workspace_a <= 0 || workspace_b <= 0 || workspace_a == workspace_b) {
        say("Nahhh that's stupid");
        return 0;
    }
    // The turn is the run's for the life of the process, and each child's
    // till it ends: one that a killed run left behind, still about to move
    // a window, holds the next run back.
    const Bounds bounds{};
    static const FileDescriptor turn = waitForEarlierRun(bounds.lock_wait);
    handToEveryChild(turn.get());
    return moveWindows(name, tool.mode, bounds, unseen);
}

}  // namespace

int readWorkspaceNumber(const char* text, const char* which) {
    const string what = string("the ") + which + " workspace number " + inQuotes(text);
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(what + " is not a number");
    } catch (const std::out_of_range&) {
        throw std::runtime_error(what + " is out of range");
    }
}

int runTool(const Tool& tool, int argc, char** argv) {
    const char* const name = tool.name;
    // Before the run opens anything: a pipe or the lock file opened later
    // could take descriptor 2 when it is closed.
    const bool unseen = errorsGoUnseen();
    std::ios_base::sync_with_stdio(false);
    return reported(name, unseen, [&] {
        recordStartingSignals();
        catchSignal(SIGPIPE, failTheWrite);
        catchSignal(SIGXFSZ, failTheWrite);
        countContinues();
        return obeyCommandLine(tool, argc, argv, unseen);
    });
}
