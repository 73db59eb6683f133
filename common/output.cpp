// Lines written with write(2) itself: the standard streams retry a write
// interrupted by the run's clock for ever, and hold what they buffer back.
#include "output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

// A terminal or a pipe that has not taken a line in this long has a reader
// that stopped reading.
const std::chrono::milliseconds drain_limit{3000};

}  // namespace

// Each write follows a poll that says the descriptor takes more: a pipe that
// does takes PIPE_BUF bytes without blocking.
bool writeNow(int fd, const std::string& text) {
    const Clock::time_point until = Clock::now() + drain_limit;
    size_t done = 0;
    while (done < text.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd out{fd, POLLOUT, 0};
        const int got = poll(&out, 1, static_cast<int>(left));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const ssize_t wrote =
            write(fd, text.data() + done, std::min<size_t>(text.size() - done, PIPE_BUF));
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}
