// The echo's quoting: a line end would start a command of its own, and a
// control byte or one outside ASCII reaches the terminal as one.
#include "echo.h"

#include <algorithm>

#include "text.h"

namespace {

// `text` in single quotes, as a POSIX shell reads it back: a quote inside
// is closed, escaped and reopened ('\'').
std::string shellQuoted(const std::string& text) {
    std::string in_quotes = "'";
    for (const char c : text) {
        if (c == '\'') {
            in_quotes += "'\\''";
        } else {
            in_quotes += c;
        }
    }
    return in_quotes + "'";
}

bool isPlainText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f;
    });
}

// `text` as one word in the $'...' form of bash, zsh and ksh, every byte that
// is not plain text escaped, so that the line stays one line and the word
// pasted into such a shell is `text` again.
std::string escapedWord(const std::string& text) {
    std::string word = "$'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            word += '\\';
            word += c;
        } else if (c == '\n') {
            word += "\\n";
        } else if (c == '\t') {
            word += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            word += hexEscaped(byte);
        } else {
            word += c;
        }
    }
    return word + "'";
}

}  // namespace

std::string echoLine(const std::vector<std::string>& dispatch, bool source_text) {
    std::string line;
    for (const std::string& arg : dispatch) {
        const bool quoted = source_text && &arg == &dispatch.back();
        line += (line.empty() ? "" : " ") + (!isPlainText(arg) ? escapedWord(arg)
                                             : quoted          ? shellQuoted(arg)
                                                               : arg);
    }
    return line;
}

void echoEnded(Echo& echo) {
    echo.on = false;
    echo.failed = true;
}
