// Hyprland 0.57: windows on special and named workspaces carry no "id", and
// the compositor reads only Lua, so its list makes every move a Lua one from
// the first, with no classic attempt.
#include <fstream>

#include "support.h"

namespace {

using Names = std::map<std::string, std::string>;

json numbered(unsigned long long id) {
    const std::string name = std::to_string(id);
    return {{"address", name}, {"id", id}, {"type", "normal"}, {"name", name}};
}

json unnumbered(const std::string& name, const std::string& type) {
    return {{"address", name}, {"type", type}, {"name", name}};
}

// A client of 0.57, with members the tools must ignore.
json client(const std::string& address, const json& workspace) {
    json entry = window(address, 1);
    entry["workspace"] = workspace;
    entry["stableId"] = "18000000";
    return entry;
}

class Release057 : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        extra_env = {"FAKE_HYPRCTL_RELEASE=0.57"};
    }
    void checkRun(const std::string& tool, const Args& args, const std::vector<Args>& moves) {
        const Result result = run(tool, args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const bool echoed = args.back() == "--output";
        EXPECT_EQ(result.out, echoed ? echoOf(moves) : "");
        std::vector<Args> expected = {query()};
        expected.insert(expected.end(), moves.begin(), moves.end());
        EXPECT_EQ(received(), expected);
    }
};

// A scratchpad window, one on a named workspace called "2" (a name need not
// be its number), one on a workspace id beyond the int range.
json mixedDesktop() {
    return {client("0xa1", numbered(2)),
            client("0xb2", unnumbered("special:magic", "special")),
            client("0xc3", unnumbered("2", "normal")),
            client("0xd4", numbered(5)),
            client("0xe5", numbered(4294967295)),
            client("0xf6", numbered(2))};
}

TEST_F(Release057, TrelkaSwapsWithLuaMovesOnlyAndLeavesUnnumberedWindowsAlone) {
    desktop(mixedDesktop());
    checkRun("trelka", {"2", "5", "--output"},
             {luaMove("0xa1", 5), luaMove("0xf6", 5), luaMove("0xd4", 2)});
    EXPECT_EQ(names(), (Names{{"0xa1", "5"},
                              {"0xb2", "special:magic"},
                              {"0xc3", "2"},
                              {"0xd4", "2"},
                              {"0xe5", "4294967295"},
                              {"0xf6", "5"}}));
}

TEST_F(Release057, MorvalenDumpsWithLuaMovesOnly) {
    desktop(mixedDesktop());
    checkRun("morvalen", {"2", "5", "--output"}, {luaMove("0xa1", 5), luaMove("0xf6", 5)});
    EXPECT_EQ(names().at("0xc3"), "2");
    EXPECT_EQ(names().at("0xd4"), "5");
}

TEST_F(Release057, BothToolsOnARealCapture) {
    std::ifstream capture(std::string(FIXTURES_DIR) + "/clients-0.57.json");
    const json real = json::parse(capture);
    const Names unmoved = {{"0x55a0c221fc00", "special:magic"}, {"0x55a0c695d190", "web"}};
    for (const std::string tool : {"trelka", "morvalen"}) {
        desktop(real);
        std::filesystem::remove(dir / "received.log");
        checkRun(tool, {"1", "3"}, {luaMove("0x55a0c6463780", 3), luaMove("0x55a0c641fb10", 3)});
        Names want = unmoved;
        want["0x55a0c6463780"] = want["0x55a0c641fb10"] = "3";
        EXPECT_EQ(names(), want) << tool;
    }
}

// 0.57 answers "ok" for a window that closed since it was listed: nothing to report.
TEST_F(Release057, ClosedWindowGoesUnreported) {
    desktop(mixedDesktop());
    extra_env.push_back("FAKE_HYPRCTL_GONE=0xa1");
    checkRun("morvalen", {"2", "7"}, {luaMove("0xa1", 7), luaMove("0xf6", 7)});
    EXPECT_EQ(names().at("0xa1"), "2");
    EXPECT_EQ(names().at("0xf6"), "7");
}

}  // namespace
