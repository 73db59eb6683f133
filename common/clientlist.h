// Reading the client list: a strict JSON reader that checks the whole text,
// as RFC 8259 and nlohmann/json's parser do, but builds only the members the
// tools read. The client list of a large desktop is megabytes of titles and
// geometry, and building (or even lexing into strings) all of it used to be
// most of a run's own cost.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

/// Parses `text` into `out`, keeping only the elements of a top-level array,
/// their "address" and "workspace" members, and the workspace's "id" and
/// "type" (a kept container's other members are dropped, its type stays).
/// Returns 0, or the 1-based position of the byte where the text stops being
/// JSON. Unlike nlohmann/json, which stops reading at a NUL byte, a NUL byte
/// is an error.
std::size_t parseClientList(const std::string& text, nlohmann::json& out);
