// Text helpers for messages.
#pragma once

#include <string>

/// `text` in double quotes, on one line: control bytes, quotes and
/// backslashes escaped, every other byte as it is.
std::string printable(const std::string& text);
