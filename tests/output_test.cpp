// The tools' own lines: written whole, and given up on after their bound by
// a reader that stopped reading.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "full_pipe.h"
#include "output.h"

namespace {

TEST(WriteNow, WritesTheWholeText) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string line(10000, 'x');
    EXPECT_TRUE(writeNow(ends[1], line));
    std::string got(line.size(), '\0');
    size_t read_so_far = 0;
    while (read_so_far < got.size()) {
        const ssize_t n = read(ends[0], &got[read_so_far], got.size() - read_so_far);
        ASSERT_GT(n, 0);
        read_so_far += static_cast<size_t>(n);
    }
    EXPECT_EQ(got, line);
    close(ends[0]);
    close(ends[1]);
}

// A full pipe that no one drains: the line is given up on after its bound.
TEST(WriteNow, GivesUpOnAReaderThatStoppedReading) {
    const std::array<int, 2> ends = fullPipe();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeNow(ends[1], "one more line\n", std::chrono::milliseconds(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    close(ends[0]);
    close(ends[1]);
}

TEST(WriteNow, ClosedReaderIsAFailure) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeNow(ends[1], "line\n"));
    close(ends[1]);
}

}  // namespace
