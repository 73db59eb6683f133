// Text helpers for messages.
#pragma once

#include <cstddef>
#include <string>

/// The most of one text a message quotes: a banner on screen holds a line of
/// a few hundred characters.
constexpr std::size_t quoted_limit = 200;

/// `text` in double quotes, on one line: control bytes, quotes and
/// backslashes escaped, every other byte as it is. A longer text is cut after
/// `quoted_limit` bytes, and says so: "abc"... (cut).
std::string printable(const std::string& text);
