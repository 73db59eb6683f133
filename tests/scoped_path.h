// PATH set (or unset) for one test, and put back as it was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

/// Sets PATH to `value`, or unsets it for nullptr, until it goes.
struct ScopedPath {
    std::optional<std::string> saved;
    explicit ScopedPath(const char* value) {
        if (const char* old = std::getenv("PATH")) saved = old;
        if (value != nullptr) {
            setenv("PATH", value, 1);
        } else {
            unsetenv("PATH");
        }
    }
    ~ScopedPath() {
        if (saved) {
            setenv("PATH", saved->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;
};
