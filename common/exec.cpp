// Both forms of the runner start their child the same way, through clone and
// execvp (the shell form runs /bin/sh -c, as popen does), each child in a
// process group of its own, and read and wait for it against its deadline.
#include "exec.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "descriptor.h"
#include "output.h"
#include "signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a child that has closed its output, or was killed, may take to end.
const std::chrono::milliseconds linger_grace{1000};

// A poll's timeout until `deadline`, in whole milliseconds rounded up, and
// at most `most`.
int pollTimeout(Clock::time_point deadline,
                std::chrono::milliseconds most = std::chrono::milliseconds(INT_MAX)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(Clock::duration::zero(), deadline - Clock::now()));
    return static_cast<int>(std::min(left, most).count());
}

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
    int errors = -1;  // to become its standard error, if not -1
    Preface* preface = nullptr;
    int error = 0;  // set by the child when the program cannot be started
};

void writePreface(Preface& preface) {
    preface.started = true;
    const Clock::time_point start = Clock::now();
    preface.written =
        writeWithin(preface.fd, preface.line.data(), preface.line.size(), start + preface.within);
    preface.waited = Clock::now() - start;
}

// The descriptor every child gets open, or -1.
int handed_to_children = -1;

// A group of its own keeps the child away from the terminal's Ctrl-C, and
// lets the deadline end it with everything it started; the signals go back
// to what the tool started with. Nothing else: this runs for every request.
int runChild(void* argument) {
    Launch& launch = *static_cast<Launch*>(argument);
    setpgid(0, 0);
    // Before its own standard output is the pipe, which may be where the
    // preface goes.
    if (launch.preface != nullptr) writePreface(*launch.preface);
    if (handed_to_children >= 0) fcntl(handed_to_children, F_SETFD, 0);
    // dup2 onto itself would keep close-on-exec, which must go either way.
    const int moved = launch.output == STDOUT_FILENO ? fcntl(STDOUT_FILENO, F_SETFD, 0)
                                                     : dup2(launch.output, STDOUT_FILENO);
    const int errors = launch.errors < 0 ? 0 : dup2(launch.errors, STDERR_FILENO);
    restoreStartingSignals(launch.errors < 0);
    if (moved >= 0 && errors >= 0) execvp(launch.argv[0], launch.argv.data());
    launch.error = errno;
    _exit(127);
}

// The stack a child runs on until execvp: children start one at a time, so
// one stack serves them all, kept for the process; one made afresh for each
// child cost a page fault or two a start.
char* childStack(size_t size) {
    static std::vector<char> stack;
    if (stack.size() < size) stack.resize(size);
    return stack.data();
}

// Started as posix_spawn starts a child: sharing the parent's memory, on a
// stack of its own, the parent paused until execvp. Unlike posix_spawn, it
// leaves the parent's mask alone: every handler of the tool's does nothing in
// a child, or tells it apart. And execvp runs an executable text without a
// "#!" line with the shell. The stack is as large as the one glibc gives its
// own child.
pid_t startChild(Launch& launch) {
    const size_t stack_size = size_t{64} * 1024 + launch.argv.size() * sizeof(char*);
    // The stack grows down from its end, which must be 16-byte aligned.
    char* top = childStack(stack_size) + stack_size;
    top -= reinterpret_cast<std::uintptr_t>(top) % 16;
    return clone(runChild, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
}

// Most children answer at once: see Child::lookAtMost().
const std::chrono::milliseconds quick_answer{50};

// A started child and the read ends of its pipes, watched in one poll
// against the nearest deadline: its output, its standard error when the
// runner reads it, and its end, seen through a descriptor that becomes
// readable once it has ended (a pidfd), so that the runner waits for the
// child itself and nothing else in the process is interrupted: no signal, no
// timer. One deadline holds at a time: the caller's; once the child has
// answered (closed its output, or written all that is kept), a second of
// grace from the answer; once the runner has killed it, a second for it to
// end, after which it is left to the system. Past a deadline, what the child
// wrote meanwhile is still read first: a poll cut short (the tool continued
// after a stop) judges nothing. Once the child has ended, what is in its
// pipes is all of it: a process it left behind (a wrapper's background job)
// may hold them open for ever. Byte counts, not NUL-terminated text: a NUL
// byte must not cut the output.
struct Child {
    pid_t pid;
    Clock::time_point deadline;
    FileDescriptor output;  // -1 once done with
    FileDescriptor errors;  // -1 when not read, or done with
    size_t keep;
    size_t keep_errors;
    std::string& text;
    std::string& error_text;
    FileDescriptor end{-1};
    bool end_watched = false;  // a pidfd was asked for (`end` may still be -1)
    bool answered = false;     // it closed its output, or wrote all that is kept, in time
    bool cut = false;          // the deadline ended it before it answered
    bool ended = false;
    bool killed = false;
    bool waited = false;
    int status = 0;

    // The group, and the child itself too: one that left its group (a
    // wrapper that made a group of its own) is not in it any more.
    // Never once it has been waited for: its process id may be another's.
    void endGroup() {
        if (waited) return;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        killed = true;
        deadline = Clock::now() + linger_grace;
    }
    // From the answer on, a second of grace, however near the deadline.
    // A child that closed its output is ending, most often on the other
    // processor: given the processor once, it has ended when next looked at,
    // and is waited for at once, without a poll for its end.
    void answer() {
        answered = true;
        deadline = Clock::now() + linger_grace;
        sched_yield();
        reap();
    }
    void reap() {
        waited = waitpid(pid, &status, WNOHANG) == pid;
        ended = ended || waited;
    }
    bool done() const { return output.get() < 0 && errors.get() < 0 && ended; }

    // How long one look may wait: most children answer at once, and only one
    // that takes longer than that gets a pidfd, which costs a descriptor.
    // Where the kernel has none (before Linux 5.3), or none is left, the
    // runner looks every tenth of a second instead.
    std::chrono::milliseconds lookAtMost() const {
        if (end.get() >= 0) return std::chrono::milliseconds(INT_MAX);
        return end_watched ? std::chrono::milliseconds(100) : quick_answer;
    }
    // Through syscall(): glibc 2.36's own pidfd_open cannot be called from C++.
    void watchEnd() {
        end_watched = true;
        end.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    }

    // One look at the pipes and at the child's end; true when more output came.
    // With both pipes done, only its end can wake the look.
    bool look() {
        if (output.get() < 0 && errors.get() < 0 && !ended && !end_watched) watchEnd();
        std::array<pollfd, 3> waits{{{output.get(), POLLIN, 0},
                                     {errors.get(), POLLIN, 0},
                                     {ended ? -1 : end.get(), POLLIN, 0}}};
        const std::chrono::milliseconds most = lookAtMost();
        const int ready = poll(waits.data(), waits.size(), ended ? 0 : pollTimeout(deadline, most));
        // Cut short by a signal: judged by the next look. A poll that fails
        // otherwise ends the wait as its deadline would.
        if (ready < 0) {
            if (errno != EINTR) passDeadline();
            return false;
        }
        const size_t before = text.size();
        if (waits[0].revents != 0) readOutput();
        if (waits[1].revents != 0) readErrors();
        if (waits[2].revents != 0) ended = true;
        if (ready > 0) return text.size() > before;
        // Nothing more came: once the child has ended, nothing more will.
        if (ended || (end.get() < 0 && hasEnded())) {
            ended = true;
            output.reset();
            errors.reset();
        } else if (Clock::now() >= deadline) {
            passDeadline();
        } else if (!end_watched) {
            watchEnd();
        }
        return false;
    }
    void passDeadline() {
        if (killed) {
            // Held by the kernel past its kill: left to the system.
            ended = true;
            output.reset();
            errors.reset();
            return;
        }
        cut = !answered;
        endGroup();
    }
    void readOutput() {
        // Not cleared first: only what read() wrote is used.
        std::array<char, 4096> buffer;
        const ssize_t got =
            read(output.get(), buffer.data(), std::min(buffer.size(), keep - text.size()));
        if (got > 0) text.append(buffer.data(), static_cast<size_t>(got));
        if (got > 0 && text.size() < keep) return;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // Its end, or all that is kept: closed, so that a child that still
        // writes ends at once (of SIGPIPE, which says nothing of its answer).
        output.reset();
        if (!killed) answer();
    }
    void readErrors() {
        std::array<char, 4096> buffer;
        const ssize_t got = read(errors.get(), buffer.data(), buffer.size());
        if (got > 0) {
            error_text.append(buffer.data(),
                              std::min(static_cast<size_t>(got), keep_errors - error_text.size()));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            errors.reset();
        }
    }
    // Whether it has ended; it is left to be waited for.
    bool hasEnded() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }
    // Whether more output came; false, and ever after, once no more will.
    bool readSome() {
        while (output.get() >= 0 && !done()) {
            if (look()) return true;
        }
        return false;
    }
    // Everything read, the child ended (or left to the system), and waited for.
    void finish() {
        while (!done()) look();
        if (!waited) reap();
    }
    int otherSignal() const {
        return waited && !killed && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ~Child() {
        if (!killed && !done()) endGroup();
        finish();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

// A pipe whose two ends are owned from the moment they exist.
std::array<FileDescriptor, 2> newPipe() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) startFailed(errno);
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// Both forms: the child started, its output handed to `read_along` (if any)
// as it comes, the rest read, and the child waited for.
ChildOutput runChildReading(const std::vector<std::string>& args, const ChildLimits& limits,
                            const ReadAlong& read_along) {
    ChildOutput output;
    if (args.empty()) return output;
    Launch launch;
    launch.argv.reserve(args.size() + 1);
    for (const std::string& arg : args) launch.argv.push_back(const_cast<char*>(arg.c_str()));
    launch.argv.push_back(nullptr);

    // The write ends go as soon as the child has its copies.
    std::array<FileDescriptor, 2> out = newPipe();
    std::array<FileDescriptor, 2> errors{FileDescriptor(-1), FileDescriptor(-1)};
    if (limits.keep_errors) errors = newPipe();
    launch.output = out[1].get();
    launch.errors = errors[1].get();
    launch.preface = limits.preface;
    const pid_t pid = startChild(launch);
    out[1].reset();
    errors[1].reset();
    if (pid < 0) startFailed(errno);
    Child child{
        pid,         Clock::now() + limits.deadline, std::move(out[0]), std::move(errors[0]),
        limits.keep, limits.keep_errors.value_or(0), output.text,       output.errors};
    if (launch.error != 0) {
        child.output.reset();
        child.errors.reset();
        if (!cannotStartProgram(launch.error)) startFailed(launch.error);
    }
    if (launch.error == 0 && read_along) {
        OutputFeed feed{output.text, [&child] { return child.readSome(); }};
        read_along(feed);
    }
    child.finish();
    output.ended_by_deadline = child.cut;
    output.start_error = launch.error;
    if (output.text.size() < limits.keep) output.other_signal = child.otherSignal();
    return output;
}

}  // namespace

void handToEveryChild(int fd) { handed_to_children = fd; }

ChildOutput runProgram(const std::vector<std::string>& args, const ChildLimits& limits) {
    return runChildReading(args, limits, nullptr);
}

ChildOutput runShell(const char* cmd, const ChildLimits& limits, const ReadAlong& read_along) {
    return runChildReading({"/bin/sh", "-c", cmd}, limits, read_along);
}

namespace {

// For callers that judge the text alone, and wait for it.
const ChildLimits plain_limits{std::chrono::minutes(1)};

}  // namespace

std::string execShell(const char* cmd) { return runShell(cmd, plain_limits).text; }

std::string exec(const std::vector<std::string>& args) {
    return runProgram(args, plain_limits).text;
}
