// Both forms of the runner start their child the same way, through clone and
// execvp (the shell form runs /bin/sh -c, as popen does), each child in a
// process group of its own, and read and wait for it against its deadline.
#include "exec.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "descriptor.h"
#include "signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a child that has closed its output may take to end.
const std::chrono::milliseconds linger_grace{1000};

// A tick of the run's clock does nothing but interrupt the read or the wait
// the runner is in, so that it can look at the time.
void tick(int /*signal*/) {}

// Without its clock no deadline would ever fire: a run that cannot start it
// says so rather than go on.
void clockFailed(int error) {
    throw std::runtime_error(std::string("cannot start the clock for the deadlines: ") +
                             std::strerror(error));
}

// One clock for the whole run, started with its first child: a tick every
// 100 ms, so that a child's deadline costs a look at the time and no call
// of its own. A child does not inherit the timer.
void startClock() {
    static bool started = false;
    if (started) return;
    catchSignal(SIGALRM, tick, false);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    const int unblocked = pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    if (unblocked != 0) clockFailed(unblocked);
    const itimerval every_tenth{{0, 100000}, {0, 100000}};
    if (setitimer(ITIMER_REAL, &every_tenth, nullptr) != 0) clockFailed(errno);
    started = true;
}

// Every signal blocked while it lives: a child that shares the parent's
// memory must not run a handler of the parent's before it has reset them.
struct SignalsBlocked {
    sigset_t saved{};
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// The system's reason goes with the message: "popen() failed!: Too many open
// files". The words are those popen's callers have always reported, kept so
// that what users and their scripts match still holds; the error code lets
// a caller tell a passing shortage (EAGAIN, ENOMEM) from the rest.
[[noreturn]] void startFailed(int error) {
    throw std::system_error(error, std::generic_category(), "popen() failed!");
}

// Errors of a start that mean "this program cannot be started", as opposed
// to "no child can be created at all".
bool cannotStartProgram(int error) {
    return error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR ||
           error == ELOOP || error == ENAMETOOLONG || error == EPERM || error == ETXTBSY;
}

// Everything the child needs, prepared before it exists: it runs in the
// parent's memory until execvp, so it only reads it, calls async-signal-safe
// functions and sets `error`.
struct Launch {
    std::vector<char*> argv;
    int output = -1;  // the pipe's write end, to become the child's standard output
    int error = 0;    // set by the child when the program cannot be started
};

// A group of its own keeps the child away from the terminal's Ctrl-C, and
// lets the deadline end it with everything it started. The signals go back
// to what the tool started with only once they cannot run a handler here.
int runChild(void* argument) {
    Launch& launch = *static_cast<Launch*>(argument);
    setpgid(0, 0);
    // dup2 onto itself would keep close-on-exec, which must go either way.
    const int moved = launch.output == STDOUT_FILENO ? fcntl(STDOUT_FILENO, F_SETFD, 0)
                                                     : dup2(launch.output, STDOUT_FILENO);
    restoreStartingSignals();
    if (moved >= 0) execvp(launch.argv[0], launch.argv.data());
    launch.error = errno;
    _exit(127);
}

// Started as posix_spawn starts a child: sharing the parent's memory, on a
// stack of its own, the parent paused until execvp, signals blocked meanwhile.
// Unlike posix_spawn, execvp runs an executable text without a "#!" line
// with the shell. The stack is as large as the one glibc gives its own child.
pid_t startChild(Launch& launch) {
    const size_t stack_size = size_t{64} * 1024 + launch.argv.size() * sizeof(char*);
    const std::unique_ptr<char[]> stack(new char[stack_size]);
    // The stack grows down from its end, which must be 16-byte aligned.
    char* top = stack.get() + stack_size;
    top -= reinterpret_cast<std::uintptr_t>(top) % 16;
    const SignalsBlocked blocked;
    return clone(runChild, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
}

// A started child, waited for on every way out. Past its deadline it is
// killed first, and with it every process of its group.
struct Child {
    pid_t pid;
    Clock::time_point deadline;
    bool killed = false;
    bool waited = false;
    int status = 0;

    void endGroup() {
        kill(-pid, SIGKILL);
        killed = true;
    }
    // A tick of the clock interrupts the wait, for a look at the deadline;
    // a child that ended meanwhile (while the tool was stopped, say) is
    // taken as ended, not killed.
    void wait() {
        while (!waited) {
            waited = waitpid(pid, &status, 0) >= 0 || errno != EINTR;
            if (waited || killed || Clock::now() < deadline) continue;
            waited = waitpid(pid, &status, WNOHANG) != 0;
            if (!waited) endGroup();
        }
    }
    int otherSignal() const {
        return waited && !killed && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ~Child() { wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

// Whether the child has something more for the reader, or has closed its
// output: then the next read does not wait.
bool readable(int fd) {
    pollfd output{fd, POLLIN, 0};
    return poll(&output, 1, 0) > 0;
}

// Whether the child has ended; it is left to be waited for.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Appends what the child writes until it closes its output or ends, `keep`
// bytes are there, or the deadline passes (false). Past the deadline, what
// the child wrote meanwhile is still read first: after a pause of the tool,
// an answer already in the pipe counts. Once the child has ended, what is in
// the pipe is all of its answer: a process it left behind (a wrapper's
// background job) may hold the pipe open for ever. Byte counts, not
// NUL-terminated text: a NUL byte in the output must not cut it.
bool readOutput(int fd, pid_t pid, Clock::time_point deadline, size_t keep, std::string& text) {
    // Not cleared first: only what read() wrote is used.
    std::array<char, 4096> buffer;
    bool ended = false;
    while (text.size() < keep) {
        if (ended && !readable(fd)) return true;
        const ssize_t got = read(fd, buffer.data(), std::min(buffer.size(), keep - text.size()));
        if (got > 0) {
            text.append(buffer.data(), static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return true;
        } else if (hasEnded(pid)) {
            ended = true;
        } else if (Clock::now() >= deadline && !readable(fd)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ChildOutput runProgram(const std::vector<std::string>& args, const ChildLimits& limits) {
    ChildOutput output;
    if (args.empty()) return output;
    Launch launch;
    launch.argv.reserve(args.size() + 1);
    for (const std::string& arg : args) launch.argv.push_back(const_cast<char*>(arg.c_str()));
    launch.argv.push_back(nullptr);

    startClock();
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    // Each pipe end is owned from the moment it exists; the write end goes
    // as soon as the child has its copy.
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) startFailed(errno);
    FileDescriptor reader(ends[0]);
    pid_t pid = -1;
    {
        const FileDescriptor writer(ends[1]);
        launch.output = writer.get();
        pid = startChild(launch);
    }
    if (pid < 0) startFailed(errno);
    Child child{pid, deadline};
    if (launch.error != 0 && !cannotStartProgram(launch.error)) startFailed(launch.error);
    const bool whole =
        launch.error != 0 || readOutput(reader.get(), pid, deadline, limits.keep, output.text);
    if (!whole) child.endGroup();
    // One that has answered in full ends at once, or lingers: it is not
    // waited for long.
    if (whole) child.deadline = std::min(child.deadline, Clock::now() + linger_grace);
    // Closed before the wait: a child that still writes, past what is kept,
    // then ends at once (of SIGPIPE, which says nothing of its answer).
    reader.reset();
    child.wait();
    output.ended_by_deadline = !whole;
    if (output.text.size() < limits.keep) output.other_signal = child.otherSignal();
    return output;
}

ChildOutput runShell(const char* cmd, const ChildLimits& limits) {
    return runProgram({"/bin/sh", "-c", cmd}, limits);
}

namespace {

// For callers that judge the text alone, and wait for it.
const ChildLimits plain_limits{std::chrono::minutes(1)};

}  // namespace

std::string execShell(const char* cmd) { return runShell(cmd, plain_limits).text; }

std::string exec(const std::vector<std::string>& args) {
    return runProgram(args, plain_limits).text;
}
