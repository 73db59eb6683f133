// Text helpers for messages.
#include "text.h"

namespace {

// Where to cut `text` at most `limit` bytes in, not inside a UTF-8 character
// (which is at most 4 bytes long).
std::size_t cutAt(const std::string& text, std::size_t limit) {
    // Both callers pass a text longer than `limit`, so text[limit] exists. A character starting at
    // byte 199 with a limit of 200 is dropped whole; stray continuation bytes move the cut back 3
    // at most.
    std::size_t cut = limit;
    while (cut + 3 > limit && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string hexEscaped(unsigned char byte) {
    static const char* const hex = "0123456789abcdef";
    return {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
}

bool isBlank(const std::string& text) {
    // An empty text counts as blank too.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string cutShort(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The dots come on top of `limit`.
    return text.substr(0, cutAt(text, limit)) + "...";
}

std::string inQuotes(const std::string& text) {
    const bool cut = text.size() > quoted_limit;
    const std::size_t shown = cut ? cutAt(text, quoted_limit) : text.size();
    std::string result = "\"";
    for (std::size_t index = 0; index < shown; ++index) {
        const char c = text[index];
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes;
        // unsigned, UTF-8 goes through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            result += hexEscaped(byte);
        } else {
            result += c;
        }
    }
    result += '"';
    if (cut) result += "... (cut)";
    return result;
}

std::string inSeconds(std::chrono::milliseconds bound) {
    const long long count = bound.count();
    if (count % 1000 == 0) return std::to_string(count / 1000) + " seconds";
    // Adding 1000 keeps leading zeros: 1050 leaves 50, "1050" becomes "050", then "05", giving
    // "1.05 seconds".
    std::string fraction = std::to_string(1000 + count % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return std::to_string(count / 1000) + "." + fraction + " seconds";
}
