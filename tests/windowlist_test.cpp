// Choosing windows from the client list, and refusing a list that is not one.
#include "windowlist.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compositor.h"
#include "fake_hyprctl.h"
#include "written_to.h"

namespace {

string readFixture(const string& name) {
    std::ifstream file(string(FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

ListSummary pick(const string& list, int a, int b) {
    resetToolState();
    workspace_a = a;
    workspace_b = b;
    clients = list;
    return pickApps();
}

using Addresses = std::vector<string>;

// A list, the two workspaces, and the addresses each list gets, in order.
struct PickCase {
    const char* name;
    string list;
    int a, b;
    Addresses windows_a, windows_b;
};

void PrintTo(const PickCase& row, std::ostream* out) { *out << row.name; }

class PickedWindows : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickedWindows, AreTheWindowsOfTheTwoWorkspaces) {
    const PickCase& row = GetParam();
    pick(row.list, row.a, row.b);
    EXPECT_EQ(windows_a, row.windows_a);
    EXPECT_EQ(windows_b, row.windows_b);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PickedWindows,
    ::testing::Values(
        PickCase{"ByWorkspaceInListOrder",
                 R"([{"address":"c1","workspace":{"id":1}},{"address":"c2","workspace":{"id":2}},
                     {"address":"c3","workspace":{"id":1}},{"address":"c4","workspace":{"id":3}}])",
                 1,
                 3,
                 {"c1", "c3"},
                 {"c4"}},
        PickCase{"EmptyList", "[]", 1, 2, {}, {}},
        PickCase{"UnrelatedWorkspaces",
                 R"([{"address":"s","workspace":{"id":-98}},{"address":"u","workspace":{"id":-1}},
                     {"address":"n","workspace":{"id":-1337}}])",
                 1,
                 2,
                 {},
                 {}},
        // Special and named workspaces have no "id" from 0.57 on, and its ids
        // are unsigned 32-bit: none of these can be one of the two workspaces,
        // nor can an integer beyond 64 bits.
        PickCase{"OnlyANumberedWorkspaceThatFitsAnInt",
                 R"([{"address":"s","workspace":{"address":"special:magic","type":"special"}},
                     {"address":"n","workspace":{"address":"2","type":"normal","name":"2"}},
                     {"address":"big","workspace":{"id":4294967295,"type":"normal"}},
                     {"address":"wraps","workspace":{"id":4294967298,"type":"normal"}},
                     {"address":"low","workspace":{"id":-4294967294}},
                     {"address":"huge","workspace":{"id":99999999999999999999999}},
                     {"address":"deep","workspace":{"id":-99999999999999999999999}},
                     {"address":"two","workspace":{"id":2,"type":"normal","name":"2"}},
                     {"address":"max","workspace":{"id":2147483647,"type":"normal"}}])",
                 2,
                 2147483647,
                 {"two"},
                 {"max"}},
        PickCase{"AddressesByteForByte",
                 R"([{"address":"0x1 \"two\";$(three)\u00e9","workspace":{"id":4}}])",
                 4,
                 5,
                 {"0x1 \"two\";$(three)\xc3\xa9"},
                 {}},
        PickCase{"MembersItDoesNotUseIgnored",
                 R"([{"title":{"deep":[1,{"workspace":{"id":9}}]},"workspace":{"name":"9","id":9},
                     "grouped":["x"],"address":"w","at":[1,2]}])",
                 9,
                 1,
                 {"w"},
                 {}},
        // A member's name may be written with escapes; it is still the same name.
        PickCase{"EscapedMemberNames",
                 R"([{"addr\u0065ss":"e","w\u006frkspace":{"\u0069d":6},"ti\"tle":"x"}])",
                 6,
                 1,
                 {"e"},
                 {}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(PickApps, SaysWhetherTheListIsWrittenTheLuaOnlyReleasesWay) {
    EXPECT_TRUE(pick(R"([{"address":"a","workspace":{"id":1,"type":"normal"}}])", 1, 2)
                    .workspaces_have_type);
    EXPECT_FALSE(
        pick(R"([{"address":"a","workspace":{"id":1,"name":"1"}}])", 1, 2).workspaces_have_type);
    EXPECT_FALSE(pick("[]", 1, 2).workspaces_have_type);
}

// Real captures: the old one's unmapped windows sit on workspace -1, which no
// accepted number matches; 0.56.2's and 0.57's hold a scratchpad window and
// one on the named workspace "web".
struct Capture {
    const char* file;
    int a, b;
    Addresses windows_a, windows_b;
    bool workspaces_have_type;
};

void PrintTo(const Capture& capture, std::ostream* out) { *out << capture.file; }

class RealCapture : public ::testing::TestWithParam<Capture> {};

TEST_P(RealCapture, PicksTheWindowsOfTheTwoWorkspaces) {
    const Capture& capture = GetParam();
    const ListSummary listed = pick(readFixture(capture.file), capture.a, capture.b);
    EXPECT_EQ(windows_a, capture.windows_a);
    EXPECT_EQ(windows_b, capture.windows_b);
    EXPECT_EQ(listed.workspaces_have_type, capture.workspaces_have_type);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealCapture,
    ::testing::Values(
        Capture{"clients-new.json", 5, 1, {"0x5631a8907ae0"}, {}, false},
        Capture{"clients-old.json", 1, 2, {}, {}, false},
        Capture{"clients-0.56.2.json", 1, 2, {"0x5636e99784e0", "0x5636ea266030"}, {}, false},
        Capture{"clients-0.57.json", 2, 1, {}, {"0x55a0c6463780", "0x55a0c641fb10"}, true}),
    [](const auto& param_info) {
        std::string name = param_info.param.file;
        for (char& c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
        }
        return name;
    });

// A list that never comes: the line names the query, and nothing moves.
TEST(GetApps, ListThatNeverComesEndsTheRunBeforeAnyMove) {
    const FakeHyprctl hanging("exec sleep 10");
    resetToolState();
    workspace_a = 1;
    workspace_b = 2;
    Compositor compositor{
        Patience{Bounds{std::chrono::milliseconds(300), std::chrono::milliseconds(210),
                        std::chrono::milliseconds(10000), std::chrono::milliseconds(25)}}};
    try {
        getApps(compositor);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Hyprland did not answer \"hyprctl clients -j | gojq -c -M\" for 0.3 "
                     "seconds; no window was moved");
    }
}

// What the list's pipeline writes to its standard error explains a list
// that fails: it reaches the tool's own once, from the last attempt, however
// often the list was asked. Here two attempts hang till their deadline, and
// the third answers with what is no list.
TEST(GetApps, ChildsOwnLinesAreShownOnceFromTheLastAttempt) {
    const FakeHyprctl twice_hanging(R"sh(calls="$(dirname "$0")/calls"
echo x >> "$calls"
echo "attempt $(wc -l < "$calls")" >&2
[ "$(wc -l < "$calls")" -ge 3 ] || exec sleep 10
echo '{}')sh");
    resetToolState();
    Compositor compositor{
        Patience{Bounds{std::chrono::milliseconds(10000), std::chrono::milliseconds(200),
                        std::chrono::milliseconds(20000), std::chrono::milliseconds(10)}}};
    const std::string shown = writtenTo(
        STDERR_FILENO, [&compositor] { EXPECT_THROW(getApps(compositor), std::runtime_error); });
    EXPECT_GE(twice_hanging.calls(), 3);
    EXPECT_EQ(shown, "attempt " + std::to_string(twice_hanging.calls()) + "\n");
}

// A shell that a signal ended gave no list, whatever it printed before: the
// list is asked again, and the next one is used.
TEST(GetApps, ListWhoseShellASignalEndedIsAskedAgain) {
    const FakeHyprctl killed_once(R"sh(calls="$(dirname "$0")/calls"
echo x >> "$calls"
if [ "$(wc -l < "$calls")" -eq 1 ]; then echo '[]'; kill -KILL $PPID; sleep 1; fi
echo '[{"address":"0x1","workspace":{"id":1}}]')sh");
    resetToolState();
    workspace_a = 1;
    workspace_b = 2;
    Compositor compositor{};
    getApps(compositor);
    EXPECT_EQ(killed_once.calls(), 2);
    EXPECT_EQ(windows_a, (Addresses{"0x1"}));
}

// A list that is one shows nothing of them; a flood of them is kept no
// further than what a failure would show.
TEST(GetApps, ChildsOwnLinesAreKeptWithinABoundAndShownOnlyWithAFailure) {
    for (const char* list : {"[]", "{}"}) {
        const FakeHyprctl flooding(std::string("head -c 3000000 /dev/zero >&2; echo '") + list +
                                   "'");
        resetToolState();
        Compositor compositor{};
        const std::string shown = writtenTo(STDERR_FILENO, [&compositor] {
            try {
                getApps(compositor);
            } catch (const std::runtime_error&) {
            }
        });
        EXPECT_EQ(shown.size(), list == std::string("[]") ? 0U : 65536U) << list;
    }
}

struct BadList {
    const char* name;
    string text;
    string message;
};

void PrintTo(const BadList& list, std::ostream* out) { *out << list.name; }

class RefusesBadList : public ::testing::TestWithParam<BadList> {};

TEST_P(RefusesBadList, BeforePickingAnything) {
    try {
        pick(GetParam().text, 1, 2);
        ADD_FAILURE() << "accepted " << GetParam().text;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(string(error.what()).find(GetParam().message), string::npos) << error.what();
    }
    EXPECT_TRUE(windows_a.empty() && windows_b.empty());
}

// Texts that gojq never passes on, and so only a unit test can hand over;
// every list that can come through it is refused end to end.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusesBadList,
    ::testing::Values(
        BadList{"Empty", "", "got no window list"}, BadList{"Blank", " \n", "got no window list"},
        BadList{"Tabs", "\t\t", "got no window list"},
        BadList{"CarriageReturns", "\r\r\n", "got no window list"},
        BadList{"NotJson", "HYPRLAND_INSTANCE_SIGNATURE not set!", "not valid JSON"},
        BadList{"Truncated", R"([{"address":"a","workspace":{"id":1}})", "not valid JSON"},
        BadList{"TrailingText", "[] x", "not valid JSON"},
        BadList{"Comment", "[/* none */]", "not valid JSON"},
        BadList{"IdFloat", R"([{"address":"a","workspace":{"id":1.0}}])",
                "entry 1 has an \"id\" in its \"workspace\" that is not an integer but a number"},
        BadList{"MalformedAfterPickedOnes",
                R"([{"address":"a","workspace":{"id":1}},{"address":"b","workspace":{"id":2}},3])",
                "entry 3 is number, not an object"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
