// A strict, iterative JSON reader for the client list. It accepts exactly the
// texts nlohmann/json's parser accepts (no comments, valid UTF-8, finite
// numbers, one value with white space around it) and decodes only what it keeps.
#include "clientlist.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

using json = nlohmann::json;
using namespace std::string_view_literals;

namespace {

struct Cursor {
    const char* begin;
    const char* at;
    const char* end;
};

struct Syntax {};  // thrown inside the reader, caught at its edge

[[noreturn]] void fail() { throw Syntax{}; }

unsigned char peek(const Cursor& c) { return c.at < c.end ? static_cast<unsigned char>(*c.at) : 0; }

void expect(Cursor& c, char wanted) {
    if (c.at >= c.end || *c.at != wanted) fail();
    ++c.at;
}

// The text is a std::string, so a NUL byte follows its end: the loops over
// white space and plain string bytes stop there with no bounds check.
void skipSpace(Cursor& c) {
    // The compact list has no white space at all.
    if (static_cast<unsigned char>(*c.at) > ' ') return;
    while (*c.at == ' ' || *c.at == '\n' || *c.at == '\r' || *c.at == '\t') ++c.at;
}

void scanLiteral(Cursor& c, std::string_view word) {
    if (static_cast<size_t>(c.end - c.at) < word.size() ||
        std::memcmp(c.at, word.data(), word.size()) != 0) {
        fail();
    }
    c.at += word.size();
}

unsigned hexDigit(Cursor& c) {
    const unsigned char d = peek(c);
    ++c.at;
    if (d >= '0' && d <= '9') return d - '0';
    if (d >= 'a' && d <= 'f') return d - 'a' + 10u;
    if (d >= 'A' && d <= 'F') return d - 'A' + 10u;
    fail();
}

unsigned scanHex4(Cursor& c) {
    if (c.end - c.at < 4) fail();
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) value = value * 16 + hexDigit(c);
    return value;
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// After a backslash: one escape, decoded into `out` when there is one.
void scanEscape(Cursor& c, std::string* out) {
    const unsigned char e = peek(c);
    ++c.at;
    char plain = 0;
    switch (e) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            unsigned code = scanHex4(c);
            if (code >= 0xDC00 && code <= 0xDFFF) fail();  // a low surrogate alone
            if (code >= 0xD800 && code <= 0xDBFF) {
                expect(c, '\\');
                expect(c, 'u');
                const unsigned low = scanHex4(c);
                if (low < 0xDC00 || low > 0xDFFF) fail();
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out != nullptr) appendUtf8(*out, code);
            return;
        }
        default:
            fail();
    }
    if (out != nullptr) *out += plain;
}

// One multi-byte UTF-8 sequence whose lead byte is `lead`, well formed as
// Unicode defines it (no overlong forms, no surrogates, nothing past U+10FFFF).
void scanUtf8(Cursor& c, unsigned char lead) {
    unsigned char low = 0x80, high = 0xBF;
    int trailing = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        fail();
    }
    for (int i = 0; i < trailing; ++i, low = 0x80, high = 0xBF) {
        const unsigned char next = peek(c);
        if (c.at >= c.end || next < low || next > high) fail();
        ++c.at;
    }
}

// The bytes that stand for themselves in a string: printable ASCII but the
// quote and the backslash. Looked up, since titles make most of the text.
constexpr std::array<bool, 256> plainBytes() {
    std::array<bool, 256> plain{};
    for (size_t byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}
constexpr std::array<bool, 256> plain_bytes = plainBytes();

// From the opening quote to past the closing one; decoded into `out` if given.
void scanString(Cursor& c, std::string* out) {
    expect(c, '"');
    for (;;) {
        const char* run = c.at;
        while (plain_bytes[static_cast<unsigned char>(*c.at)]) ++c.at;
        if (out != nullptr) out->append(run, static_cast<size_t>(c.at - run));
        if (c.at >= c.end) fail();
        const auto byte = static_cast<unsigned char>(*c.at++);
        if (byte == '"') return;
        if (byte == '\\') {
            scanEscape(c, out);
        } else if (byte >= 0x80) {
            const char* start = c.at - 1;
            scanUtf8(c, byte);
            if (out != nullptr) out->append(start, static_cast<size_t>(c.at - start));
        } else {
            fail();  // a control character
        }
    }
}

bool isDigit(unsigned char d) { return d >= '0' && d <= '9'; }

// A number, converted into `out` when kept. As nlohmann/json does, an integer
// too large for 64 bits becomes a float, and a float that overflows is an error.
void scanNumber(Cursor& c, json* out) {
    const char* start = c.at;
    if (peek(c) == '-') ++c.at;
    if (peek(c) == '0') {
        ++c.at;
    } else if (isDigit(peek(c))) {
        while (c.at < c.end && isDigit(peek(c))) ++c.at;
    } else {
        fail();
    }
    bool integer = true;
    if (c.at < c.end && *c.at == '.') {
        integer = false;
        ++c.at;
        if (c.at >= c.end || !isDigit(peek(c))) fail();
        while (c.at < c.end && isDigit(peek(c))) ++c.at;
    }
    if (c.at < c.end && (*c.at == 'e' || *c.at == 'E')) {
        integer = false;
        ++c.at;
        if (c.at < c.end && (*c.at == '+' || *c.at == '-')) ++c.at;
        if (c.at >= c.end || !isDigit(peek(c))) fail();
        while (c.at < c.end && isDigit(peek(c))) ++c.at;
    }
    // Up to 19 characters an integer fits 64 bits: unless kept, nothing to
    // convert, and when kept, its digits add up without overflow.
    if (integer && c.at - start < 20) {
        if (out == nullptr) return;
        const bool negative = *start == '-';
        std::uint64_t value = 0;
        for (const char* digit = start + (negative ? 1 : 0); digit < c.at; ++digit) {
            value = value * 10 + static_cast<std::uint64_t>(*digit - '0');
        }
        if (negative) {
            *out = -static_cast<json::number_integer_t>(value);
        } else {
            *out = static_cast<json::number_unsigned_t>(value);
        }
        return;
    }
    const std::string token(start, c.at);
    if (integer) {
        errno = 0;
        char* stop = nullptr;
        if (*start == '-') {
            const long long value = std::strtoll(token.c_str(), &stop, 10);
            if (errno == 0) {
                if (out != nullptr) *out = static_cast<json::number_integer_t>(value);
                return;
            }
        } else {
            const unsigned long long value = std::strtoull(token.c_str(), &stop, 10);
            if (errno == 0) {
                if (out != nullptr) *out = static_cast<json::number_unsigned_t>(value);
                return;
            }
        }
    }
    const double value = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(value)) fail();
    if (out != nullptr) *out = value;
}

// One value that is not a container, converted into `out` when kept.
void scanScalar(Cursor& c, unsigned char first, json* out) {
    if (first == '"') {
        if (out == nullptr) return scanString(c, nullptr);
        std::string text;
        scanString(c, &text);
        *out = std::move(text);
    } else if (first == 't') {
        scanLiteral(c, "true");
        if (out != nullptr) *out = true;
    } else if (first == 'f') {
        scanLiteral(c, "false");
        if (out != nullptr) *out = false;
    } else if (first == 'n') {
        scanLiteral(c, "null");
    } else {
        scanNumber(c, out);
    }
}

// A container being read. Inside an element of the top-level array, `paths`
// holds one bit for each member path that goes on below it, `depth` is how
// many names of those paths lie above it, and `whole` marks a value at the
// end of a path, kept with everything in it.
struct Frame {
    json* target;  // the kept container being filled, or nullptr when skipped
    bool object;
    bool whole;
    unsigned depth;
    std::uint32_t paths;
};

unsigned char closing(const Frame& frame) { return frame.object ? '}' : ']'; }

// What a value is kept as: not at all, for a path that goes on below it, or whole.
struct Keep {
    bool keep;
    bool whole;
    std::uint32_t paths;
};

// The member paths, and for each depth and each length of a name (32 for
// 32 or more), the paths with a name of that length there: most keys have
// no name's length, and are passed over without a comparison.
struct Names {
    const MemberPaths& paths;
    std::vector<std::array<std::uint32_t, 33>> by_length;
};

Names indexNames(const MemberPaths& paths) {
    Names names{paths, {}};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (names.by_length.size() < paths[i].size()) names.by_length.resize(paths[i].size());
        for (std::size_t depth = 0; depth < paths[i].size(); ++depth) {
            names.by_length[depth][std::min<std::size_t>(paths[i][depth].size(), 32)] |=
                std::uint32_t{1} << i;
        }
    }
    return names;
}

// The top-level value and each element of a top-level array are kept; of an
// element, only the members on one of the paths.
Keep wanted(const std::vector<Frame>& open, std::string_view key, const Names& names) {
    if (open.empty()) return {true, false, 0};
    const Frame& parent = open.back();
    if (parent.target == nullptr) return {false, false, 0};
    if (parent.whole) return {true, true, 0};
    if (open.size() == 1) {
        const auto all = static_cast<std::uint32_t>((std::uint64_t{1} << names.paths.size()) - 1);
        return {!parent.object, false, all};
    }
    if (!parent.object || parent.paths == 0) return {false, false, 0};
    Keep keep{false, false, 0};
    const std::uint32_t same_length =
        names.by_length[parent.depth][std::min<std::size_t>(key.size(), 32)];
    for (std::uint32_t left = parent.paths & same_length; left != 0; left &= left - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(left));
        const std::vector<std::string>& path = names.paths[i];
        if (path[parent.depth] != key) continue;
        keep.keep = true;
        if (path.size() == parent.depth + 1) {
            keep.whole = true;
        } else {
            keep.paths |= std::uint32_t{1} << i;
        }
    }
    return keep;
}

json* place(std::vector<Frame>& open, std::string_view key, json& root, json&& value) {
    if (open.empty()) return &(root = std::move(value));
    json& parent = *open.back().target;
    if (parent.is_array()) return &parent.emplace_back(std::move(value));
    return &(parent[std::string(key)] = std::move(value));
}

// A member's name: a view of the text itself unless it has escapes, which
// are then decoded into `decoded`.
struct Key {
    std::string_view name;
    std::string decoded;
};

void scanKey(Cursor& c, const Frame& frame, Key& key) {
    skipSpace(c);
    const char* const quote = c.at;
    expect(c, '"');
    while (plain_bytes[static_cast<unsigned char>(*c.at)]) ++c.at;
    if (c.at < c.end && *c.at == '"') {
        key.name = std::string_view(quote + 1, static_cast<size_t>(c.at - quote - 1));
        ++c.at;
    } else {
        c.at = quote;
        key.decoded.clear();
        scanString(c, frame.target != nullptr ? &key.decoded : nullptr);
        key.name = key.decoded;
    }
    skipSpace(c);
    expect(c, ':');
}

// Reads one scalar, or opens a container (pushed on `open`). Returns whether
// a container was opened.
bool scanValue(Cursor& c, std::vector<Frame>& open, const Key& key, json& root,
               const Names& names) {
    skipSpace(c);
    const Keep keep = wanted(open, key.name, names);
    const unsigned char first = peek(c);
    if (c.at >= c.end) fail();
    if (first == '{' || first == '[') {
        ++c.at;
        json* target =
            keep.keep ? place(open, key.name, root, first == '{' ? json::object() : json::array())
                      : nullptr;
        const unsigned depth = open.size() <= 1 ? 0 : open.back().depth + 1;
        open.push_back(Frame{target, first == '{', keep.whole, depth, keep.paths});
        return true;
    }
    // Most values are skipped (titles, classes, sizes): checked, never built.
    if (!keep.keep) {
        scanScalar(c, first, nullptr);
        return false;
    }
    json value;
    scanScalar(c, first, &value);
    place(open, key.name, root, std::move(value));
    return false;
}

// After a value: closes finished containers; returns false at the end of the
// text, true when another value (element or member) follows.
bool nextValue(Cursor& c, std::vector<Frame>& open, Key& key) {
    for (;;) {
        skipSpace(c);
        if (open.empty()) {
            if (c.at != c.end) fail();
            return false;
        }
        const Frame& top = open.back();
        const unsigned char next = peek(c);
        if (c.at >= c.end) fail();
        ++c.at;
        if (next == ',') {
            if (top.object) scanKey(c, top, key);
            return true;
        }
        if (next != closing(top)) fail();
        open.pop_back();
    }
}

void read(Cursor& c, json& root, const Names& names) {
    // nlohmann/json skips a UTF-8 byte order mark, and only a whole one.
    if (peek(c) == 0xEF) scanLiteral(c, "\xEF\xBB\xBF");
    std::vector<Frame> open;
    Key key;
    for (;;) {
        if (scanValue(c, open, key, root, names)) {
            // Just opened: an empty container closes at once, else its first entry follows.
            skipSpace(c);
            const Frame& top = open.back();
            if (peek(c) == closing(top) && c.at < c.end) {
                ++c.at;
                open.pop_back();
            } else {
                if (top.object) scanKey(c, top, key);
                continue;
            }
        }
        if (!nextValue(c, open, key)) return;
    }
}

}  // namespace

std::size_t parseClientList(const std::string& text, json& out, const MemberPaths& members) {
    if (members.size() > 32)
        throw std::invalid_argument("parseClientList: more than 32 member paths");
    Cursor c{text.data(), text.data(), text.data() + text.size()};
    out = nullptr;
    try {
        read(c, out, indexNames(members));
        return 0;
    } catch (const Syntax&) {
        out = nullptr;
        return static_cast<std::size_t>(c.at - c.begin) + 1;
    }
}
