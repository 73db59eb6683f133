// Reading the client list: a strict JSON parse of the whole text that builds
// only the members its caller names. A large desktop's list is megabytes of
// titles and geometry the tools never look at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "feed.h"

/// Members of an element of the list, each as the path of names that leads to
/// it from the element: {"workspace", "id"} is the "id" in the "workspace".
using MemberPaths = std::vector<std::vector<std::string>>;

/// Parses `text` into `out` as nlohmann/json's strict parser judges it (no
/// comments, valid UTF-8, finite numbers, one value), but keeps only the
/// elements of a top-level array and, of each, the members on the paths of
/// `members`: a value at the end of a path whole, an object on the way to one
/// with only those members, any other container on the way empty. Returns
/// nothing, or the 1-based position of the byte where the text stops being
/// JSON. A NUL byte, where nlohmann/json would stop reading, is an error.
std::optional<std::size_t> parseKeepingMembers(const std::string& text, nlohmann::json& out,
                                               const MemberPaths& members);

/// The same of a text read as it comes, to its end: the same text gets the
/// same result.
std::optional<std::size_t> parseKeepingMembers(OutputFeed& feed, nlohmann::json& out,
                                               const MemberPaths& members);

/// A JSON integer as an int, if an int can hold it.
std::optional<int> intValue(const nlohmann::json& number);
