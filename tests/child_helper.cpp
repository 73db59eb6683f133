// A child that misbehaves on request, for the runner's tests:
//   flood N        writes N bytes
//   nul            writes "a", a NUL byte, "b"
//   killed         writes "partial", then dies of SIGKILL
//   close-early MS writes "early", closes its output, lives MS more milliseconds
//   fds            prints the descriptors it has open, one a line
//   leave-group    joins its parent's process group, prints "pid" and its id,
//                  and never ends
//   stalled-reader PROGRAM ARGS...  runs PROGRAM with its standard output on a
//                  pipe of one page that no one reads, and prints its exit status
//   stalled-terminal PROGRAM ARGS...  the same with its standard output on a
//                  terminal whose reader never reads
//   signals FILE PROGRAM ARGS...  writes the signals it was started with blocked
//                  and ignored to FILE, then runs PROGRAM in its place with them
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void writeAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t done = write(STDOUT_FILENO, data, size);
        if (done <= 0) return;
        data += done;
        size -= static_cast<size_t>(done);
    }
}

void listDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return;
    std::string text;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder)) continue;
        text += std::string(entry->d_name) + "\n";
    }
    closedir(folder);
    writeAll(text.data(), text.size());
}

// Runs PROGRAM with its standard output on `output`, and prints its status.
int runWithOutputOn(int output, char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

// The pipe stays open at both ends here, and is never read.
int runWithStalledReader(char** argv) {
    int ends[2];
    if (pipe(ends) != 0) return 2;
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    return runWithOutputOn(ends[1], argv);
}

// A pseudo-terminal whose other end stays open and is never read.
int runWithStalledTerminal(char** argv) {
    const int reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return 2;
    const int terminal = open(ptsname(reader), O_RDWR | O_NOCTTY);
    if (terminal < 0) return 2;
    return runWithOutputOn(terminal, argv);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const long number = argc > 2 ? std::atol(argv[2]) : 0;
    if (mode == "flood") {
        const std::string block(65536, 'x');
        for (long left = number; left > 0; left -= static_cast<long>(block.size())) {
            writeAll(block.data(), std::min(block.size(), static_cast<size_t>(left)));
        }
    } else if (mode == "nul") {
        writeAll("a\0b", 3);
    } else if (mode == "killed") {
        writeAll("partial", 7);
        raise(SIGKILL);
    } else if (mode == "close-early") {
        writeAll("early", 5);
        close(STDOUT_FILENO);
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
    } else if (mode == "leave-group") {
        setpgid(0, getpgid(getppid()));
        const std::string line = "pid " + std::to_string(getpid()) + "\n";
        writeAll(line.data(), line.size());
        for (;;) pause();
    } else if (mode == "fds") {
        listDescriptors();
    } else if (mode == "stalled-reader" && argc > 2) {
        return runWithStalledReader(argv + 2);
    } else if (mode == "stalled-terminal" && argc > 2) {
        return runWithStalledTerminal(argv + 2);
    } else if (mode == "signals" && argc > 3) {
        std::ifstream status("/proc/self/status");
        std::ofstream notes(argv[2]);
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
                notes << line << "\n";
            }
        }
        notes.close();
        execv(argv[3], argv + 3);
        return 127;
    } else {
        std::fprintf(stderr, "child_helper: unknown mode\n");
        return 2;
    }
    return 0;
}
