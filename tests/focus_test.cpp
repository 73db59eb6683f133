// Focus after a run: when the user looks at one of the two workspaces, the
// window used last of those now on it gets the focus, in the form the moves
// used; otherwise the run is the query and the moves alone. The choice
// itself is tried on the records alone first.
#include <optional>
#include <tuple>

#include "focus.h"
#include "support.h"

namespace {

// Whole runs that end with a focus, or without one.
class Focus : public ToolTest {};

// Which window of the workspace on screen gets the focus, from the records
// alone: the one used most recently, a covering one before any other, none
// when that is the focused window and it stayed, and never one on a park.
struct Choice {
    const char* name;
    std::vector<ListedWindow> windows;  // where their moves took them
    std::optional<std::string> focused;
};

void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.name; }

class WindowToFocus : public ::testing::TestWithParam<Choice> {};

TEST_P(WindowToFocus, IsTheOneUsedLastOfThoseOnScreen) {
    EXPECT_EQ(windowToFocus(GetParam().windows, 1), GetParam().focused);
}

// ListedWindow{address, workspace, focus rank, covering, moved, parked}
INSTANTIATE_TEST_SUITE_P(
    Records, WindowToFocus,
    ::testing::Values(Choice{"UsedLastOfThoseThatCame",
                             {{"0xa1", 2, 0, false, true},
                              {"0xb1", 1, 3, false, true},
                              {"0xb2", 1, 1, false, true}},
                             "0xb2"},
                      Choice{"CoveringBeforeAnyOther",
                             {{"0xb1", 1, 1, false, true}, {"0xb2", 1, 4, true, true}},
                             "0xb2"},
                      Choice{"WithoutAPlaceInTheHistoryTheFirstListed",
                             {{"0xb1", 1, -1, false, true}, {"0xb2", 1, -1, false, true}},
                             "0xb1"},
                      Choice{"FocusedWindowThatStayedKeepsIt",
                             {{"0xa1", 1, 0, false, false}, {"0xb1", 1, 1, false, true}},
                             std::nullopt},
                      Choice{"NoneOnScreen", {{"0xa1", 2, 0, false, true}}, std::nullopt},
                      Choice{"NeverOneOnAPark",
                             {{"0xb1", 1, 1, true, false, true}, {"0xb2", 1, 2, false, true}},
                             "0xb2"}),
    [](const auto& param_info) { return param_info.param.name; });

// 0xa1 (focused) and 0xa2 on 1, 0xb3 and 0xb4 on 2, 0xc5 on 3; their places
// in the focus history are 0, 2, 1, 3 and 4.
json focusDesktop(bool release057) {
    json clients = json::array();
    for (const auto& [address, workspace, rank] : {std::tuple{"0xa1", 1, 0},
                                                   {"0xa2", 1, 2},
                                                   {"0xb3", 2, 1},
                                                   {"0xb4", 2, 3},
                                                   {"0xc5", 3, 4}}) {
        json client = window(address, workspace);
        client["focusHistoryID"] = rank;
        if (release057) {
            const std::string name = std::to_string(workspace);
            client["workspace"] = {
                {"address", name}, {"id", workspace}, {"type", "normal"}, {"name", name}};
        }
        clients.push_back(client);
    }
    return clients;
}

struct FocusCase {
    const char* name;
    const char* tool;
    Args args;
    const char* screen;  // the workspace on screen, as the stand-in is told
    bool asks;           // whether the run asks which workspace is on screen
    std::vector<std::pair<std::string, int>> moves;
    std::string focused;  // the window a focus command goes to, "" for none
};

void PrintTo(const FocusCase& focus, std::ostream* out) { *out << focus.name; }

const std::vector<std::pair<std::string, int>> swap_1_2 = {
    {"0xa1", 2}, {"0xa2", 2}, {"0xb3", 1}, {"0xb4", 1}};

const FocusCase focus_cases[] = {
    {"SwapWithTheFirstOnScreen", "trelka", {"1", "2"}, "1", true, swap_1_2, "0xb3"},
    {"SwapWithTheSecondOnScreen", "trelka", {"1", "2"}, "2", true, swap_1_2, "0xa1"},
    {"SwapWithAnotherOnScreen", "trelka", {"1", "2"}, "3", true, swap_1_2, ""},
    {"SwapWithANamedOneOnScreen", "trelka", {"1", "2"}, "web", true, swap_1_2, ""},
    {"SwapWhereTheScreenIsNotSaid", "trelka", {"1", "2"}, "", true, swap_1_2, ""},
    {"SwapAwayFromTheFocusedWindow",
     "trelka",
     {"2", "3"},
     "1",
     false,
     {{"0xb3", 3}, {"0xb4", 3}, {"0xc5", 2}},
     ""},
    {"DumpOntoAnEmptyOneOnScreen",
     "morvalen",
     {"1", "4"},
     "4",
     true,
     {{"0xa1", 4}, {"0xa2", 4}},
     "0xa1"},
    {"DumpOntoTheFocusedWindow", "morvalen", {"2", "1"}, "1", true, {{"0xb3", 1}, {"0xb4", 1}}, ""},
    {"DumpAwayFromTheScreen", "morvalen", {"1", "2"}, "1", true, {{"0xa1", 2}, {"0xa2", 2}}, ""},
    {"DumpOfNothing", "morvalen", {"4", "1"}, "1", false, {}, ""},
};

class FocusAfterRun : public ToolTest,
                      public ::testing::WithParamInterface<std::tuple<const char*, FocusCase>> {};

TEST_P(FocusAfterRun, GoesToTheWorkspaceOnScreen) {
    const std::string flavour = std::get<0>(GetParam());
    const FocusCase& focus = std::get<1>(GetParam());
    if (flavour == "lua") extra_env = {"FAKE_HYPRCTL_CONFIG=lua"};
    if (flavour == "0.57") extra_env = {"FAKE_HYPRCTL_RELEASE=0.57"};
    extra_env.push_back(std::string("FAKE_HYPRCTL_SCREEN=") + focus.screen);
    desktop(focusDesktop(flavour == "0.57"));
    Args args = focus.args;
    args.push_back("--output");
    const Result result = run(focus.tool, args);

    std::vector<Args> dispatches;
    for (const auto& [address, workspace] : focus.moves) {
        if (flavour == "lua" && dispatches.empty()) dispatches.push_back(move(address, workspace));
        dispatches.push_back(flavour == "classic" ? move(address, workspace)
                                                  : luaMove(address, workspace));
    }
    if (!focus.focused.empty()) {
        dispatches.push_back(
            flavour == "classic"
                ? Args{"dispatch", "focuswindow", "address:" + focus.focused}
                : Args{"dispatch", "hl.dsp.focus({ window = \"address:" + focus.focused + "\" })"});
    }
    std::vector<Args> expected = {query()};
    if (focus.asks) expected.push_back({"activeworkspace", "-j"});
    expected.insert(expected.end(), dispatches.begin(), dispatches.end());

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, echoOf(dispatches));
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(focusedWindow(), focus.focused.empty() ? "0xa1" : focus.focused);
}

INSTANTIATE_TEST_SUITE_P(AllForms, FocusAfterRun,
                         ::testing::Combine(::testing::Values("classic", "lua", "0.57"),
                                            ::testing::ValuesIn(focus_cases)),
                         [](const auto& param_info) {
                             std::string flavour = std::get<0>(param_info.param);
                             if (flavour == "0.57") flavour = "release057";
                             return flavour + "_" + std::get<1>(param_info.param).name;
                         });

// The place in the focus history, as each window lists it: a window with
// one comes before windows without; those tie, and the first listed wins. Only
// an integer is a place: with anything else the window is not the focused
// one, and the run neither asks for the screen nor focuses anything.
struct Ranks {
    const char* name;
    std::optional<json> a1, b3, b4;  // 0xa1 on 1, 0xb3 and 0xb4 on 2; 0xc5 on 3 has 0 if a1 has not
    std::string focused;             // where the focus goes; "" for nowhere, and no question
};

void PrintTo(const Ranks& ranks, std::ostream* out) { *out << ranks.name; }

class FocusRanks : public ToolTest, public ::testing::WithParamInterface<Ranks> {};

TEST_P(FocusRanks, DecideWhichWindowGetsTheFocus) {
    const Ranks& ranks = GetParam();
    json clients = json::array();
    for (const auto& [address, workspace, rank] :
         {std::tuple{"0xa1", 1, ranks.a1}, {"0xb3", 2, ranks.b3}, {"0xb4", 2, ranks.b4}}) {
        json client = window(address, workspace);
        if (rank) client["focusHistoryID"] = *rank;
        clients.push_back(client);
    }
    json elsewhere = window("0xc5", 3);
    if (ranks.a1 != json(0)) elsewhere["focusHistoryID"] = 0;
    clients.push_back(elsewhere);
    desktop(clients);
    extra_env = {"FAKE_HYPRCTL_SCREEN=1"};
    EXPECT_EQ(run("trelka", {"1", "2"}).status, 0);
    std::vector<Args> want = {query()};
    if (!ranks.focused.empty()) want.push_back({"activeworkspace", "-j"});
    for (const Args& each : {move("0xa1", 2), move("0xb3", 1), move("0xb4", 1)}) {
        want.push_back(each);
    }
    if (!ranks.focused.empty())
        want.push_back({"dispatch", "focuswindow", "address:" + ranks.focused});
    EXPECT_EQ(received(), want);
}

INSTANTIATE_TEST_SUITE_P(Histories, FocusRanks,
                         ::testing::Values(Ranks{"OneWithAPlaceBeforeOneWithout", 0, std::nullopt,
                                                 3, "0xb4"},
                                           Ranks{"WindowsWithoutAPlaceTieToTheFirstListed", 0,
                                                 std::nullopt, std::nullopt, "0xb3"},
                                           Ranks{"LowerPlaceFirst", 0, 4, 2, "0xb4"},
                                           Ranks{"NullIsNoPlace", json(nullptr), 1, 2, ""},
                                           Ranks{"TextIsNoPlace", json("0"), 1, 2, ""},
                                           Ranks{"FractionIsNoPlace", json(0.5), 1, 2, ""}),
                         [](const auto& param_info) { return param_info.param.name; });

// The answer to which workspace is on screen carries the focused window's
// title, in any words and of any length: it is read whole, and only hyprctl's
// own line is its no-answer.
struct Title {
    const char* name;
    std::string text;
};

void PrintTo(const Title& title, std::ostream* out) { *out << title.name; }

class FocusedTitle : public ToolTest, public ::testing::WithParamInterface<Title> {};

TEST_P(FocusedTitle, IsPartOfTheAnswer) {
    desktop(focusDesktop(false));
    extra_env = {"FAKE_HYPRCTL_SCREEN=1", "FAKE_HYPRCTL_TITLE=" + GetParam().text};
    const Result result = run("trelka", {"1", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_LT(result.seconds, 10);
    EXPECT_EQ(received().size(), 7U);
    EXPECT_EQ(focusedWindow(), "0xb3");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FocusedTitle,
    ::testing::Values(Title{"HyprctlsWords", "grep \"Hyprland IPC didn't respond in time\" log"},
                      Title{"Long", std::string(5000, 't')}),
    [](const auto& param_info) { return param_info.param.name; });

// Only the compositor's own address form goes into Lua source, for a focus
// as for a move. Here the focused window's move is refused, so the one left
// on the workspace on screen, with an address that could end the Lua text,
// would be the one to focus.
TEST_F(Focus, FocusOfAnOddAddressIsNeverSentAsLua) {
    json focused = window("0xa1 x", 1), odd = window("0xb3\" })", 2);
    focused["focusHistoryID"] = 0;
    odd["focusHistoryID"] = 1;
    desktop({focused, odd});
    extra_env = {"FAKE_HYPRCTL_CONFIG=lua", "FAKE_HYPRCTL_SCREEN=2"};
    const Result result = run("morvalen", {"1", "2", "--output"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, echoOf({move("0xa1 x", 2)}));
    EXPECT_EQ(received(),
              (std::vector<Args>{query(), {"activeworkspace", "-j"}, move("0xa1 x", 2)}));
}

}  // namespace
