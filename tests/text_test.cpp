// Quoted and shortened texts in messages: cut at their limit, never inside a
// UTF-8 character, and marked when cut.
#include <gtest/gtest.h>

#include "text.h"

namespace {

struct Cut {
    const char* name;
    std::string text;
    std::string quoted;     // inQuotes(text)
    std::size_t limit;      // for cutShort
    std::string shortened;  // cutShort(text, limit)
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

const std::string a199(199, 'a');
const std::string a200(200, 'a');

class Cuts : public ::testing::TestWithParam<Cut> {};

TEST_P(Cuts, StopBeforeACharacterTheLimitWouldSplit) {
    EXPECT_EQ(inQuotes(GetParam().text), GetParam().quoted);
    EXPECT_EQ(cutShort(GetParam().text, GetParam().limit), GetParam().shortened);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cuts,
    ::testing::Values(
        Cut{"ShortTextWhole", "abc", "\"abc\"", 5, "abc"},
        Cut{"AtTheLimitWhole", a200, "\"" + a200 + "\"", 200, a200},
        // "é" is two bytes, the second at byte 201: both go.
        Cut{"TwoByteCharacterAcrossTheLimit", a199 + "\xc3\xa9zz", "\"" + a199 + "\"... (cut)", 200,
            a199 + "..."},
        // "€" is three bytes, from byte 199 to 201.
        Cut{"ThreeByteCharacterAcrossTheLimit", std::string(198, 'a') + "\xe2\x82\xac" + "zz",
            "\"" + std::string(198, 'a') + "\"... (cut)", 200, std::string(198, 'a') + "..."},
        // A character that ends at the limit stays.
        Cut{"CharacterEndingAtTheLimit", std::string(198, 'a') + "\xc3\xa9zz",
            "\"" + std::string(198, 'a') + "\xc3\xa9\"... (cut)", 200,
            std::string(198, 'a') + "\xc3\xa9..."},
        // "😀" is four bytes, from byte 198 to 201: the cut takes all four.
        Cut{"FourByteCharacterAcrossTheLimit", std::string(197, 'a') + "\xf0\x9f\x98\x80" + "zz",
            "\"" + std::string(197, 'a') + "\"... (cut)", 200, std::string(197, 'a') + "..."},
        Cut{"FourByteCharacterEndingAtTheLimit", std::string(196, 'a') + "\xf0\x9f\x98\x80" + "zz",
            "\"" + std::string(196, 'a') + "\xf0\x9f\x98\x80\"... (cut)", 200,
            std::string(196, 'a') + "\xf0\x9f\x98\x80..."},
        Cut{"ShortenedMidCharacter", "h\xc3\xa9llo", "\"h\xc3\xa9llo\"", 2, "h..."}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(InSeconds, WritesABoundAsAMessageGivesIt) {
    using std::chrono::milliseconds;
    EXPECT_EQ(inSeconds(milliseconds(21000)), "21 seconds");
    EXPECT_EQ(inSeconds(milliseconds(250)), "0.25 seconds");
    EXPECT_EQ(inSeconds(milliseconds(1500)), "1.5 seconds");
    EXPECT_EQ(inSeconds(milliseconds(1005)), "1.005 seconds");
}

}  // namespace
