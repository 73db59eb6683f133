// An environment variable set (or unset) for one test, and put back as it
// was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

/// Sets `name` to `value`, or unsets it for nullptr, until it goes.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> saved;
    ScopedEnv(const char* variable, const char* value) : name(variable) {
        if (const char* old = std::getenv(variable)) saved = old;
        put(value);
    }
    ~ScopedEnv() { put(saved ? saved->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void put(const char* value) const {
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};
