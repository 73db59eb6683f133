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

// Most children answer at once: only one that takes longer than this gets
// its end watched, which costs a descriptor.
const std::chrono::milliseconds quick_answer{50};

// A started child, waited for on every way out. Past its deadline it is
// killed first, and with it every process of its group; then it has the
// grace to end, and is no longer waited for after that. Its end is seen
// through a descriptor that becomes readable once it has ended (`end`,
// opened when first needed), so that the runner waits for the child itself
// and nothing else in the process is interrupted: no signal, no timer.
struct Child {
    pid_t pid;
    Clock::time_point deadline;
    FileDescriptor end{-1};
    bool killed = false;
    bool waited = false;
    int status = 0;

    // The child itself too: one that left its group (a wrapper that made a
    // group of its own) is not in it any more.
    void endGroup() {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        killed = true;
        deadline = Clock::now() + linger_grace;
    }
    // Where the kernel has no such descriptor (before Linux 5.3), or none is
    // left, the runner looks every tenth of a second instead. Through
    // syscall(): glibc 2.36's own pidfd_open cannot be called from C++.
    std::chrono::milliseconds watchEnd() {
        if (end.get() < 0) end.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        return std::chrono::milliseconds(end.get() >= 0 ? INT_MAX : 100);
    }
    // Whether it has ended; it is left to be waited for.
    bool hasEnded() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }
    // A child that ended meanwhile (while the tool was stopped, say) is
    // taken as ended, not killed. One that the kill has not ended within
    // its grace (a process the kernel holds) is left to the system.
    void wait() {
        // A child that closed its output is ending, most often on the other
        // processor: given the processor once, it has ended when first looked
        // at, and its end need not be watched for.
        if (!waited && !killed) sched_yield();
        while (!waited) {
            const pid_t got = waitpid(pid, &status, WNOHANG);
            waited = got == pid || (got < 0 && errno != EINTR);
            if (waited) return;
            if (Clock::now() >= deadline) {
                if (killed) return;
                endGroup();
            }
            const std::chrono::milliseconds most = watchEnd();
            pollfd ended{end.get(), POLLIN, 0};
            poll(&ended, 1, pollTimeout(deadline, most));
        }
    }
    int otherSignal() const {
        return waited && !killed && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ~Child() { wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

// Appends what the child writes, some of it at each call, until it closes its
// output or ends, `keep` bytes are there, or the deadline passes (then
// `whole` is false). Past the deadline, what the child wrote meanwhile is
// still read first: a wait cut short (the tool continued after a stop) judges
// nothing, and the next looks at the pipe before the time. Once the child has
// ended, what is in the pipe is all of its answer: a process it left behind
// (a wrapper's background job) may hold the pipe open for ever. Byte counts,
// not NUL-terminated text: a NUL byte in the output must not cut it. Its
// standard error, when the runner reads it, is read along, the first
// `keep_errors` bytes kept and the rest let go, so that it never fills.
struct OutputReader {
    int fd;
    Child& child;
    size_t keep;
    std::string& text;
    int errors = -1;
    size_t keep_errors = 0;
    std::string* error_text = nullptr;
    bool done = false;
    bool whole = true;
    bool ended = false;
    std::chrono::milliseconds most = quick_answer;

    // Whether more came; false, and ever after, once no more will.
    bool readSome() {
        while (!done) {
            if (text.size() >= keep) return finish(true);
            std::array<pollfd, 3> waits{
                {{fd, POLLIN, 0}, {child.end.get(), POLLIN, 0}, {errors, POLLIN, 0}}};
            const int timeout = ended ? 0 : pollTimeout(child.deadline, most);
            const int ready = poll(waits.data(), waits.size(), timeout);
            // Cut short by a signal (the tool continued after a stop): judged
            // by the next look. A poll that fails otherwise ends the wait.
            if (ready < 0) {
                if (errno == EINTR) continue;
                return finish(false);
            }
            if (waits[2].revents != 0) readErrors();
            if (waits[0].revents == 0) {
                if (waits[2].revents != 0) continue;
                if (ended) return finish(true);
                ended = waits[1].revents != 0 || child.hasEnded();
                if (!ended && Clock::now() >= child.deadline) return finish(false);
                most = child.watchEnd();
                continue;
            }
            // Not cleared first: only what read() wrote is used.
            std::array<char, 4096> buffer;
            const ssize_t got =
                read(fd, buffer.data(), std::min(buffer.size(), keep - text.size()));
            if (got > 0) {
                text.append(buffer.data(), static_cast<size_t>(got));
                return true;
            }
            if (got == 0 || errno != EINTR) return finish(true);
        }
        return false;
    }
    bool finish(bool all) {
        done = true;
        whole = all;
        return false;
    }
    // Once the output is done: the rest of the standard error, till the
    // child closes it or ends, or the deadline passes.
    void readRestOfErrors() {
        while (errors >= 0) {
            std::array<pollfd, 2> waits{{{errors, POLLIN, 0}, {child.end.get(), POLLIN, 0}}};
            const int ready = poll(waits.data(), waits.size(),
                                   ended ? 0 : pollTimeout(child.deadline, child.watchEnd()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && waits[0].revents != 0) {
                readErrors();
            } else if (ended || ready < 0 || Clock::now() >= child.deadline) {
                return;
            } else {
                ended = waits[1].revents != 0 || child.hasEnded();
            }
        }
    }
    void readErrors() {
        std::array<char, 4096> buffer;
        const ssize_t got = read(errors, buffer.data(), buffer.size());
        if (got > 0) {
            error_text->append(buffer.data(), std::min(static_cast<size_t>(got),
                                                       keep_errors - error_text->size()));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            errors = -1;  // its end: its owner closes it
        }
    }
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
    Child child{pid, Clock::now() + limits.deadline};
    if (launch.error != 0 && !cannotStartProgram(launch.error)) startFailed(launch.error);
    FileDescriptor& reader = out[0];
    OutputReader reading{reader.get(),  child,           limits.keep,
                         output.text,   errors[0].get(), limits.keep_errors.value_or(0),
                         &output.errors};
    if (launch.error == 0 && read_along) {
        OutputFeed feed{output.text, [&reading] { return reading.readSome(); }};
        try {
            read_along(feed);
        } catch (...) {
            child.endGroup();
            throw;
        }
    }
    while (launch.error == 0 && reading.readSome()) {
    }
    const bool whole = launch.error != 0 || reading.whole;
    if (!whole) child.endGroup();
    // One that has answered in full ends at once, or lingers: it is not
    // waited for long, but from now, even near its deadline. Its own end
    // (of someone else's signal, say) is its own, not the runner's kill.
    if (whole) child.deadline = Clock::now() + linger_grace;
    if (launch.error == 0) reading.readRestOfErrors();
    // Closed before the wait: a child that still writes, past what is kept,
    // then ends at once (of SIGPIPE, which says nothing of its answer).
    reader.reset();
    errors[0].reset();
    child.wait();
    output.ended_by_deadline = !whole;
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
