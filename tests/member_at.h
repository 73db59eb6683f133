// The value at the end of a path of member names in one element of a parsed
// list, for the tests and the fuzzer that compare what the list reader kept
// with what a full parse holds.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/// The value at the end of `path` in `element`, or nullptr when a step is missing.
inline const nlohmann::json* memberAt(const nlohmann::json& element,
                                      const std::vector<std::string>& path) {
    const nlohmann::json* at = &element;
    for (const std::string& name : path) {
        if (!at->is_object() || !at->contains(name)) return nullptr;
        at = &at->at(name);
    }
    return at;
}
