// The list reader: it judges every text as nlohmann/json does, and what it
// reads of the members its caller names is what nlohmann/json reads.
#include "listreader.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "windowlist.h"

namespace {

using json = nlohmann::json;
using string = std::string;

// The list reader judges every text as nlohmann/json's own parser does, but
// for a NUL byte, where nlohmann/json stops reading and the reader refuses.
class AgreesWithNlohmann : public ::testing::TestWithParam<string> {};

TEST_P(AgreesWithNlohmann, OnValidity) {
    const string& text = GetParam();
    json parsed;
    EXPECT_EQ(parseClientList(text, parsed, client_members) == 0,
              text.find('\0') == string::npos && json::accept(text, false))
        << text;
}

// The texts with a NUL byte are given their length, since a plain literal would end at that byte.
// Valid JSON that is no list, such as "null" or "0", must be accepted. Numbers too large for a
// double, such as 1e400 or 400 nines, are errors to nlohmann/json, while 1e-400 is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, AgreesWithNlohmann,
    ::testing::Values("[]", " [ ] ", "[{}]", "{}", "null", "true", "false", "0", "-0", "1.5e3",
                      "1E+2", "-1e-9", "1e400", "-1e400", "1e-400", "99999999999999999999",
                      "-99999999999999999999", string(400, '9'), "01", "-", "1.", ".5", "+1", "1e",
                      "[1,]", "[,1]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{1:2}", "[\"\\x\"]",
                      "[\"\\u12\"]", "[\"\\u00e9\\/\\b\"]", "[\"\\ud83d\\ude00\"]", "[\"\\ud83d\"]",
                      "[\"\\ude00\"]", "[\"\\ud83d\\u0041\"]", "[\"\t\"]", string("[\"\0\"]", 5),
                      string("[]\0", 3), "[\"\xc3\xa9\"]", "[\"\xc3\"]", "[\"\xc0\x80\"]",
                      "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]", "[\"\xf0\x9f\x98\x80\"]",
                      "[\"\xff\"]", "\xef\xbb\xbf[]", "\xef\xbb[]", "[] \xef\xbb\xbf", "tru", "nul",
                      "[]]", "[[[[[[[[]]]]]]]]", "[{\"workspace\":{\"id\":1,\"id\":2}}]", "[/**/]",
                      "[\"unterminated", "\n\r\t[]\n", "\f[]", "[1]x", "[\"\\u00zz\"]",
                      "[\"\\u00Ef\"]", "[\"\xE0\x80\xAF\"]", "[\"\xF0\x80\x80\xAF\"]", "[1}",
                      "{\"a\":1]", "[{\"a\":1]", "[{\"a\":[1}]", "[}", "{]", "[{]}", "[[}]"));

// The value at the end of `path` in one element, if every step is there.
std::optional<json> valueAt(const json& element, const std::vector<string>& path) {
    const json* at = &element;
    for (const string& name : path) {
        // A step into something that is no object counts as absent: with a.b.c and {"a":{"b":5}},
        // the walk stops at 5.
        if (!at->is_object() || !at->contains(name)) return std::nullopt;
        at = &at->at(name);
    }
    // A member that is there with the value null gives a json null, which differs from the nullopt
    // of an absent one.
    return *at;
}

struct MembersCase {
    const char* name;
    string text;
    MemberPaths members;
};

void PrintTo(const MembersCase& members, std::ostream* out) { *out << members.name; }

class ReadsTheNamedMembers : public ::testing::TestWithParam<MembersCase> {};

TEST_P(ReadsTheNamedMembers, AsNlohmannDoes) {
    const MembersCase& read = GetParam();
    json parsed;
    // Both assertions stop the test early, because the loop below indexes the parsed list by the
    // positions of the full one.
    ASSERT_EQ(parseClientList(read.text, parsed, read.members), 0U);
    const json full = json::parse(read.text);
    ASSERT_EQ(parsed.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        // Members outside the paths are not compared, so the reader is free to drop them. With no
        // paths at all, only the acceptance and the number of elements are tested.
        for (const auto& path : read.members) {
            // Absent on both sides counts as equal, which covers elements such as numbers and
            // strings.
            EXPECT_EQ(valueAt(parsed[i], path), valueAt(full[i], path))
                << "element " << i << ", member " << path.back();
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
                    R"([{"address":"a","address":"b","workspace":{"id":1,"id":2}}])",
                    client_members},
        MembersCase{"DeepPathsAndWholeValues",
                    R"([{"a":{"b":{"c":[1,{"d":2}],"x":1},"list":[{"q":1}],"y":2},"z":{"k":[3]}},
                        {"a":[{"b":1}],"z":null},{"a":{"b":5}},"text"])",
                    deep},
        MembersCase{"NothingNamed", R"([{"a":1},[2],3])", MemberPaths{}}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
