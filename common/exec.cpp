// Both forms of the runner share the reading loop; the shell form goes through
// popen, the argument-vector form through posix_spawnp, never a shell.
#include "exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

struct PcloseDeleter {
    void operator()(FILE* stream) const { pclose(stream); }
};
struct FcloseDeleter {
    void operator()(FILE* stream) const { fclose(stream); }
};

// Waits for a spawned child on every way out of exec, so none is left a zombie.
struct ChildReaper {
    pid_t pid;
    ~ChildReaper() {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

// fread rather than fgets: a NUL byte in the output must not cut a chunk short.
std::string readAll(FILE* stream) {
    std::string result;
    std::array<char, 128> buffer{};
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
        result.append(buffer.data(), got);
    }
    return result;
}

[[noreturn]] void startFailed() { throw std::runtime_error("popen() failed!"); }

// Errors of posix_spawnp that mean "this program cannot be started", as
// opposed to "no child can be created at all".
bool cannotStartProgram(int error) {
    return error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR ||
           error == ELOOP || error == ENAMETOOLONG || error == EPERM || error == ETXTBSY;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

std::string exec(const char* cmd) {
    // "e": the read end is close-on-exec, so later children do not inherit it.
    const std::unique_ptr<FILE, PcloseDeleter> pipe(popen(cmd, "re"));
    if (!pipe) startFailed();
    return readAll(pipe.get());
}

std::string exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) startFailed();
    pid_t pid = 0;
    int error = 0;
    {
        SpawnActions spawn;
        // dup2 clears close-on-exec on the child's standard output only.
        posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], STDOUT_FILENO);
        error = posix_spawnp(&pid, argv[0], &spawn.actions, nullptr, argv.data(), environ);
    }
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        if (cannotStartProgram(error)) return {};
        startFailed();
    }
    // Declared before the reader, so the pipe is closed before the wait.
    const ChildReaper reaper{pid};
    const std::unique_ptr<FILE, FcloseDeleter> reader(fdopen(ends[0], "r"));
    if (!reader) {
        close(ends[0]);
        startFailed();
    }
    return readAll(reader.get());
}
