// The list reader: nlohmann/json judges the text, so what is tested here is
// the reader's own part: the NUL byte, the strict settings it asks for, and
// which members it keeps, however deep.
#include "listreader.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed.h"
#include "member_at.h"
#include "windowlist.h"

namespace {

using json = nlohmann::json;
using string = std::string;

// The text handed over a byte at a time, as the worst of pipes would.
std::optional<size_t> parseAsItComes(const string& text, json& out, const MemberPaths& members) {
    string come;
    OutputFeed feed{come, [&] {
                        if (come.size() == text.size()) return false;
                        come += text[come.size()];
                        return true;
                    }};
    return parseKeepingMembers(feed, out, members);
}

struct Validity {
    const char* name;
    string text;
    std::optional<size_t> error;  // the 1-based byte where it stops being JSON
};

void PrintTo(const Validity& validity, std::ostream* out) { *out << validity.name; }

class JudgesTheText : public ::testing::TestWithParam<Validity> {};

TEST_P(JudgesTheText, Strictly) {
    json parsed;
    const std::optional<size_t> error =
        parseKeepingMembers(GetParam().text, parsed, client_members);
    EXPECT_EQ(error, GetParam().error);
    if (error) {
        EXPECT_TRUE(parsed.is_null());
    }
    json fed = "not parsed";
    EXPECT_EQ(parseAsItComes(GetParam().text, fed, client_members), error) << "as it comes";
    EXPECT_EQ(fed, parsed) << "as it comes";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JudgesTheText,
    ::testing::Values(Validity{"Empty", "[]", std::nullopt},
                      Validity{"Spaced", "\n\r\t[ ]\n", std::nullopt},
                      Validity{"ByteOrderMark", "\xef\xbb\xbf[]", std::nullopt},
                      Validity{"NotJson", "HYPRLAND_INSTANCE_SIGNATURE not set!", 1},
                      Validity{"Comment", "[/**/]", 2}, Validity{"TextAfterTheValue", "[] x", 4},
                      Validity{"SecondValue", "[][]", 3},
                      // The number's last byte.
                      Validity{"NumberOverflow", "[{\"workspace\":{\"id\":1e400}}]", 25},
                      Validity{"NulInAString", string("[\"a\0b\"]", 7), 4},
                      Validity{"NulAfterTheValue", string("[]\0", 3), 3},
                      // Past where the parse stops, a NUL still counts first.
                      Validity{"NulAfterAnError", string("[x]\0", 4), 4},
                      Validity{"InvalidUtf8", "[\"\xff\"]", 3},
                      Validity{"OverlongUtf8", "[\"\xc0\x80\"]", 3},
                      // The quote that closes the string without the low surrogate.
                      Validity{"LoneSurrogate", "[\"\\ud83d\"]", 9},
                      // One past the end: the text stops before the value does.
                      Validity{"Truncated", "[{\"address\":\"a\"", 16}),
    [](const auto& param_info) { return param_info.param.name; });

// nlohmann/json alone would stop reading at the NUL and accept "[]".
TEST(ListReader, PlacesTheErrorAtANulByte) {
    json parsed;
    EXPECT_EQ(parseKeepingMembers(string("[]\0[", 4), parsed, client_members), 3U);
    EXPECT_EQ(parseKeepingMembers(string("\0", 1), parsed, client_members), 1U);
    EXPECT_EQ(parseAsItComes(string("[]\0[", 4), parsed, client_members), 3U);
}

struct MembersCase {
    const char* name;
    string text;
    MemberPaths members;
};

void PrintTo(const MembersCase& members, std::ostream* out) { *out << members.name; }

class ReadsTheNamedMembers : public ::testing::TestWithParam<MembersCase> {};

// What is kept of each named member is what a full parse holds, of the same type.
TEST_P(ReadsTheNamedMembers, AsAFullParseHasThem) {
    const MembersCase& read = GetParam();
    json parsed;
    ASSERT_EQ(parseKeepingMembers(read.text, parsed, read.members), std::nullopt);
    json fed;
    ASSERT_EQ(parseAsItComes(read.text, fed, read.members), std::nullopt);
    EXPECT_EQ(fed, parsed) << "as it comes";
    const json full = json::parse(read.text);
    ASSERT_EQ(parsed.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        for (const auto& path : read.members) {
            const json* const kept = memberAt(parsed[i], path);
            const json* const whole = memberAt(full[i], path);
            ASSERT_EQ(kept == nullptr, whole == nullptr)
                << "element " << i << ", member " << path.back();
            if (kept != nullptr) {
                EXPECT_EQ(*kept, *whole) << "element " << i << ", member " << path.back();
                EXPECT_EQ(kept->type(), whole->type()) << "element " << i;
            }
        }
    }
}

const MemberPaths deep = {{"a", "b", "c"}, {"a", "list"}, {"z"}};

INSTANTIATE_TEST_SUITE_P(
    Lists, ReadsTheNamedMembers,
    ::testing::Values(
        MembersCase{"ClientMembers",
                    R"([{"title":"t","address":"0x1","workspace":{"id":7,"name":"7","type":"n"},
                        "at":[1,2],"focusHistoryID":3,"pinned":true},[1,[2]],
                        {"address":{"deep":[1]},"workspace":[1,2]},
                        {"workspace":{"name":"web"},"pinned":null}])",
                    client_members},
        MembersCase{"EscapedNames",
                    R"([{"addr\u0065ss":"e","w\u006frkspace":{"\u0069d":6},"ti\"tle":"x"}])",
                    client_members},
        MembersCase{"DuplicateMembersLastWins",
                    R"([{"address":"a","address":"b","workspace":{"id":1,"id":2}},
                        {"workspace":{"id":1},"workspace":{"name":"n"},"address":"c"}])",
                    client_members},
        MembersCase{"IntegersAtTheirLimits",
                    R"([{"workspace":{"id":18446744073709551615}},
                        {"workspace":{"id":18446744073709551616}},
                        {"workspace":{"id":-9223372036854775808}},
                        {"workspace":{"id":-9223372036854775809}},
                        {"workspace":{"id":4294967298}},{"workspace":{"id":-0}}])",
                    client_members},
        MembersCase{"DeepPathsAndWholeValues",
                    R"([{"a":{"b":{"c":[1,{"d":2}],"x":1},"list":[{"q":1}],"y":2},"z":{"k":[3]}},
                        {"a":[{"b":1}],"z":null},{"a":{"b":5}},"text"])",
                    deep},
        MembersCase{"NothingNamed", R"([{"a":1},[2],3])", MemberPaths{}}),
    [](const auto& param_info) { return param_info.param.name; });

// Of a client, only the named members are built: the rest of a large list
// (titles, geometry, groups) takes no memory.
TEST(ListReader, KeepsNothingElse) {
    json parsed;
    ASSERT_EQ(parseKeepingMembers(R"([{"title":"t","address":"0x1","at":[1,2],"grouped":["0x2"],
                                  "workspace":{"id":7,"name":"7","monitor":"DP-1"},"focusHistoryID":0},
                                 [{"address":"x"}],"text"])",
                                  parsed, client_members),
              std::nullopt);
    EXPECT_EQ(parsed,
              json::parse(R"([{"address":"0x1","workspace":{"id":7,"name":"7"},"focusHistoryID":0},
                                      [],"text"])"));
}

// Nesting far deeper than any list has, at the top and inside a member that
// is kept whole, is read without a stack to overflow.
TEST(ListReader, ReadsDeepNesting) {
    const size_t depth = 100000;
    const string nested = string(depth, '[') + string(depth, ']');
    json parsed;
    EXPECT_EQ(parseKeepingMembers(nested, parsed, client_members), std::nullopt);
    const string in_member = R"([{"address":)" + nested + R"(,"workspace":{"id":1}}])";
    ASSERT_EQ(parseKeepingMembers(in_member, parsed, client_members), std::nullopt);
    EXPECT_TRUE(parsed[0]["address"].is_array());
    EXPECT_EQ(parsed[0]["workspace"]["id"], 1);
}

}  // namespace
