// Both forms of the runner share the reading loop; the shell form goes through
// popen, the argument-vector form through clone and execvp, never a shell.
// The signals the tool catches are caught here too, so that every child can
// put them back to their defaults before it runs its program.
#include "exec.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "descriptor.h"

namespace {

struct PcloseDeleter {
    void operator()(FILE* stream) const { pclose(stream); }
};

// Waits for a started child on every way out of exec, so none is left a zombie.
struct ChildReaper {
    pid_t pid;
    ~ChildReaper() {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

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

using Chunk = std::array<char, 128>;

// Appends chunk after chunk until `readChunk` gives 0 (end or error). Byte
// counts, not NUL-terminated text: a NUL byte in the output must not cut it.
template <typename ReadChunk>
std::string readAll(ReadChunk readChunk) {
    std::string result;
    Chunk buffer{};
    size_t got = 0;
    while ((got = readChunk(buffer)) > 0) result.append(buffer.data(), got);
    return result;
}

// A move's reply is a few bytes: read straight from the pipe, since a stdio
// stream for it (fdopen, its buffer) cost more than the reading itself.
size_t readChunk(int fd, Chunk& buffer) {
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return 0;
    }
}

// The system's reason goes with the message: "popen() failed!: Too many open files".
[[noreturn]] void startFailed(int error) {
    throw std::runtime_error(std::string("popen() failed!: ") + std::strerror(error));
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
    const sigset_t* mask;  // the parent's signal mask, for the program
    int output;            // the pipe's write end, to become the child's standard output
    int error;             // set by the child when the program cannot be started
};

sigset_t noSignals() {
    sigset_t none;
    sigemptyset(&none);
    return none;
}

// The signals the tool catches, each through catchSignal().
sigset_t caught_signals = noSignals();

// Caught signals go back to their defaults before the mask is restored, so
// that no signal can run one of the tool's handlers here; execvp would reset
// them only later. The tool's own record, rather than a question to the
// kernel for every signal: those 64 calls took 17 us a child, 6 % of a run.
void resetCaughtSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&caught_signals, signal) == 1) std::signal(signal, SIG_DFL);
    }
}

int runChild(void* argument) {
    Launch& launch = *static_cast<Launch*>(argument);
    resetCaughtSignals();
    sigprocmask(SIG_SETMASK, launch.mask, nullptr);
    // dup2 onto itself would keep close-on-exec, which must go either way.
    const int moved = launch.output == STDOUT_FILENO ? fcntl(STDOUT_FILENO, F_SETFD, 0)
                                                     : dup2(launch.output, STDOUT_FILENO);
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
    launch.mask = &blocked.saved;
    return clone(runChild, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
}

struct Started {
    pid_t pid;
    FileDescriptor reader;
};

// Each pipe end is owned from the moment it exists; the write end goes as
// soon as the child has its copy.
Started startWithPipe(Launch& launch) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) startFailed(errno);
    FileDescriptor reader(ends[0]);
    const FileDescriptor writer(ends[1]);
    launch.output = writer.fd;
    const pid_t pid = startChild(launch);
    if (pid < 0) startFailed(errno);
    return Started{pid, std::move(reader)};
}

}  // namespace

void catchSignal(int signal, void (*handler)(int)) {
    sigaddset(&caught_signals, signal);
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

std::string execShell(const char* cmd) {
    // "e": the read end is close-on-exec, so later children do not inherit it.
    const std::unique_ptr<FILE, PcloseDeleter> pipe(popen(cmd, "re"));
    if (!pipe) startFailed(errno);
    return readAll(
        [&pipe](Chunk& buffer) { return fread(buffer.data(), 1, buffer.size(), pipe.get()); });
}

std::string exec(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    Launch launch{{}, nullptr, -1, 0};
    launch.argv.reserve(args.size() + 1);
    for (const std::string& arg : args) launch.argv.push_back(const_cast<char*>(arg.c_str()));
    launch.argv.push_back(nullptr);

    Started child = startWithPipe(launch);
    const ChildReaper reaper{child.pid};
    // Declared after the reaper, so the read end is closed before the wait.
    const FileDescriptor reader = std::move(child.reader);
    if (launch.error != 0) {
        if (cannotStartProgram(launch.error)) return {};
        startFailed(launch.error);
    }
    return readAll([&reader](Chunk& buffer) { return readChunk(reader.fd, buffer); });
}
