// A pipe that no one reads, filled: a reader that stopped reading, for the
// tests of the tools' own lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

/// The two ends of a pipe whose write end takes no more; blocking again, as
/// a standard output is.
inline std::array<int, 2> fullPipe() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) throw std::runtime_error("no pipe");
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends;
}
