// Text helpers for messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/// The most of one text a message quotes: a banner on screen holds a line of
/// a few hundred characters.
constexpr std::size_t quoted_limit = 200;

/// `byte` as the escape \xHH (lower-case hexadecimal), as C, bash's $'...' and
/// the tools' quoted texts write it.
std::string hexEscaped(unsigned char byte);

/// Whether `text` holds nothing but spaces, tabs and line ends.
bool isBlank(const std::string& text);

/// `text` cut after at most `limit` bytes, not inside a UTF-8 character, and
/// "..." after it when it was cut.
std::string cutShort(const std::string& text, std::size_t limit);

/// `text` in double quotes, on one line: control bytes, quotes and
/// backslashes escaped, every other byte as it is. A longer text is cut after
/// `quoted_limit` bytes, and says so: "abc"... (cut).
std::string inQuotes(const std::string& text);

/// A bound as a message gives it: "30 seconds", or "0.25 seconds".
std::string inSeconds(std::chrono::milliseconds bound);
