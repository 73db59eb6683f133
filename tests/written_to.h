// What code under test writes to one of the process's own descriptors (the
// echo to 1, the child's lines to 2), caught in a file of the test's.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

/// Runs `action` with descriptor `fd` on a fresh file, puts `fd` back, and
/// returns what was written there.
template <typename Action>
std::string writtenTo(int fd, Action&& action) {
    std::FILE* const file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("no file to catch the output in");
    const int saved = dup(fd);
    dup2(fileno(file), fd);
    action();
    dup2(saved, fd);
    close(saved);
    std::rewind(file);
    std::string text;
    std::array<char, 4096> buffer{};
    for (size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
        text.append(buffer.data(), got);
    }
    std::fclose(file);
    return text;
}
