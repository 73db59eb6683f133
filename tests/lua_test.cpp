// Compositors whose configuration is Lua refuse the classic dispatch: the
// tools switch to the Lua form after one refusal, and only for the
// compositor's own address form.
#include <filesystem>
#include <fstream>
#include <tuple>

#include "support.h"

namespace {

// Whole runs on a compositor that reads only Lua.
class Lua : public ToolTest {};

// Windows 0xa1 and 0xb2 on workspace 2, 0xc3 on 5, 0xd4 on 3.
json hexDesktop() {
    return {window("0xa1", 2), window("0xb2", 2), window("0xc3", 5), window("0xd4", 3)};
}

class BothConfigurations
    : public ToolTest,
      public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(BothConfigurations, SameDesktopWithTheCommandsOfEach) {
    const std::string tool = std::get<0>(GetParam());
    const bool lua = std::string(std::get<1>(GetParam())) == "lua";
    if (lua) extra_env = {"FAKE_HYPRCTL_CONFIG=lua"};
    desktop(hexDesktop());
    const Result result = run(tool, {"2", "5", "--output"});

    std::vector<std::pair<std::string, int>> moves = {{"0xa1", 5}, {"0xb2", 5}};
    if (tool == "trelka") moves.emplace_back("0xc3", 2);
    std::vector<Args> expected = {query()};
    if (lua) expected.push_back(move("0xa1", 5));  // the one classic attempt
    for (const auto& [address, workspace] : moves) {
        expected.push_back(lua ? luaMove(address, workspace) : move(address, workspace));
    }
    const std::string echoes = echoOf(std::vector<Args>(expected.begin() + 1, expected.end()));

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, echoes);
    EXPECT_EQ(received(), expected);
    Places want = {{"0xa1", 5}, {"0xb2", 5}, {"0xc3", tool == "trelka" ? 2 : 5}, {"0xd4", 3}};
    EXPECT_EQ(places(), want);
}

INSTANTIATE_TEST_SUITE_P(Tools, BothConfigurations,
                         ::testing::Combine(::testing::Values("trelka", "morvalen"),
                                            ::testing::Values("classic", "lua")),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param)) + "_" +
                                    std::get<1>(param_info.param);
                         });

// Each line --output prints is a command a POSIX shell runs as that same
// dispatch: pasted into sh, the lines of a Lua run, the focus included, make
// exactly the dispatches the run made.
TEST_F(Lua, EchoedLuaLinesRunTheSameDispatchesInAShell) {
    for (const char* flavour : {"FAKE_HYPRCTL_CONFIG=lua", "FAKE_HYPRCTL_RELEASE=0.57"}) {
        json focused = window("0xa1", 1), other = window("0xb2", 2);
        focused["focusHistoryID"] = 0;
        other["focusHistoryID"] = 1;
        desktop({focused, other});
        std::filesystem::remove(dir / "received.log");
        extra_env = {flavour, "FAKE_HYPRCTL_SCREEN=1"};
        const Result result = run("trelka", {"1", "2", "--output"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<Args> dispatches;
        for (const Args& call : received()) {
            if (call[0] == "dispatch") dispatches.push_back(call);
        }
        ASSERT_GE(dispatches.size(), 3U) << flavour;  // two moves and the focus

        desktop({focused, other});
        std::filesystem::remove(dir / "received.log");
        std::ofstream(dir / "echoed.sh") << result.out;
        EXPECT_EQ(runShell("trelka", "sh ./echoed.sh >/dev/null").status, 0);
        EXPECT_EQ(received(), dispatches) << flavour << ":\n" << result.out;
    }
}

TEST_F(Lua, OddAddressNeverReachesLuaSource) {
    const std::string injected = "0x1\", follow = true, window = \"address:0xd4";
    desktop({window(injected, 2), window("0xB2", 2), window("not hex", 2), window("0xc3", 5)});
    extra_env = {"FAKE_HYPRCTL_CONFIG=lua"};
    const Result result = run("trelka", {"2", "5"});

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "trelka: 2 of 4 moves were refused; the first was not sent: its address "
        "\"0x1\\\", follow = true, window = \\\"address:0xd4\" is not 0x and hexadecimal "
        "digits; not moved: \"0x1\\\", follow = true, window = \\\"address:0xd4\", \"not hex\"\n");
    // The classic attempt is an argument vector, safe for any address; the Lua
    // form is sent only for the two real addresses.
    EXPECT_EQ(received(), (std::vector<Args>{query(), move(injected, 5), luaMove("0xB2", 5),
                                             luaMove("0xc3", 2)}));
    EXPECT_EQ(places(), (Places{{injected, 2}, {"0xB2", 5}, {"not hex", 2}, {"0xc3", 2}}));
}

TEST_F(Lua, ClassicDesktopNeverSeesTheLuaForm) {
    desktop({window("a b", 2), window("0xc3", 5)});
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), (std::vector<Args>{query(), move("a b", 5), move("0xc3", 2)}));
}

// The exact Lua text of a move and of a focus, written out once: every other
// test builds it with the same helper as the one it checks against.
TEST_F(Lua, LuaDispatchesAreExactlyThese) {
    json focused = window("0xa1", 2), other = window("0xb2", 5);
    focused["workspace"] = {{"address", "2"}, {"id", 2}, {"type", "normal"}, {"name", "2"}};
    other["workspace"] = {{"address", "5"}, {"id", 5}, {"type", "normal"}, {"name", "5"}};
    focused["focusHistoryID"] = 0;
    desktop({focused, other});
    extra_env = {"FAKE_HYPRCTL_RELEASE=0.57", "FAKE_HYPRCTL_SCREEN=2"};
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "hyprctl dispatch 'hl.dsp.window.move({ workspace = \"5\", follow = false, window = "
              "\"address:0xa1\" })'\n"
              "hyprctl dispatch 'hl.dsp.window.move({ workspace = \"2\", follow = false, window = "
              "\"address:0xb2\" })'\n"
              "hyprctl dispatch 'hl.dsp.focus({ window = \"address:0xb2\" })'\n");
    EXPECT_EQ(received(),
              (std::vector<Args>{query(),
                                 {"activeworkspace", "-j"},
                                 {"dispatch",
                                  "hl.dsp.window.move({ workspace = \"5\", follow = "
                                  "false, window = \"address:0xa1\" })"},
                                 {"dispatch",
                                  "hl.dsp.window.move({ workspace = \"2\", follow = "
                                  "false, window = \"address:0xb2\" })"},
                                 {"dispatch", "hl.dsp.focus({ window = \"address:0xb2\" })"}}));
}

}  // namespace
