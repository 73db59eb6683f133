// Reading the client list: a strict JSON reader that checks the whole text,
// as RFC 8259 and nlohmann/json's parser do, but builds only the members its
// caller names. The client list of a large desktop is megabytes of titles and
// geometry, and building (or even lexing into strings) all of it used to be
// most of a run's own cost.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/// Members of an element of the list, each as the path of names that leads to
/// it from the element: {"workspace", "id"} is the "id" in the "workspace".
using MemberPaths = std::vector<std::vector<std::string>>;

/// Parses `text` into `out`, keeping only the elements of a top-level array
/// and, of each, the members on the paths of `members` (at most 32): a value
/// at the end of a path whole, an object on the way to one with only those
/// members, any other container on the way empty. Returns 0, or the 1-based
/// position of the byte where the text stops being JSON. Unlike nlohmann/json,
/// which stops reading at a NUL byte, a NUL byte is an error.
std::size_t parseClientList(const std::string& text, nlohmann::json& out,
                            const MemberPaths& members);
