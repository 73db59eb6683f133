// Lines written with write(2) itself: the standard streams retry a write
// interrupted by the run's clock for ever, and hold what they buffer back.
#include "output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "descriptor.h"

using Clock = std::chrono::steady_clock;

// For a terminal, a description of its own of the same terminal, which never
// blocks. A terminal says it takes more when it has room for less than one
// write, which then waits for the reader however long; the tool's own
// description, shared with the shell, is left as it is. Looked for once for
// each standard stream.
int writableEnd(int fd) {
    struct Twin {
        bool looked = false;
        FileDescriptor end{-1};
    };
    static Twin twins[3];
    if (fd < 0 || fd > 2) return fd;
    Twin& twin = twins[fd];
    if (!twin.looked) {
        twin.looked = true;
        if (isatty(fd) == 1) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            twin.end.reset(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        }
    }
    return twin.end.get() >= 0 ? twin.end.get() : fd;
}

bool writeNow(int fd, const std::string& text, std::chrono::milliseconds drain) {
    return writeWithin(writableEnd(fd), text.data(), text.size(), Clock::now() + drain);
}

// Each write follows a poll that says the descriptor takes more: a pipe that
// does takes PIPE_BUF bytes without blocking, and a terminal takes what it
// has room for.
bool writeWithin(int fd, const char* text, size_t size, Clock::time_point until) {
    size_t done = 0;
    while (done < size) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd out{fd, POLLOUT, 0};
        const int got = poll(&out, 1, static_cast<int>(left));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const ssize_t wrote = write(fd, text + done, std::min<size_t>(size - done, PIPE_BUF));
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}
