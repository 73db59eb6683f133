// The stand-in compositor itself: the layout and the replies the tools'
// tests rely on, as the real hyprctl prints them.
#include "support.h"

namespace {

class StandIn : public ToolTest {
  protected:
    // The environment holds only the state file and whatever `env` adds: the fixture's PATH, log
    // and extra_env play no part, so each call names the release or configuration it wants.
    Result hyprctl(const Args& args, const Args& env = {}) {
        Args argv = {std::string(STANDIN_BIN_DIR) + "/hyprctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        Args environment = {"FAKE_HYPRCTL_STATE=" + (dir / "desktop.json").string()};
        environment.insert(environment.end(), env.begin(), env.end());
        return runProgram(argv, environment, dir);
    }
};

TEST_F(StandIn, PrintsTheCompositorsLayout) {
    desktop({window("x", 2), window("y", 3)});
    const Result result = hyprctl({"clients", "-j"});
    EXPECT_EQ(result.out.substr(0, 7), "[{\n    ");
    // A short array stays on one line here, although desktop() saved it with dump(4), which puts
    // each element on its own line.
    EXPECT_NE(result.out.find("\"at\": [10, 42],\n"), std::string::npos);
    EXPECT_NE(result.out.find("\n},{\n"), std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.size() - 4), "\n}]\n");
}

TEST_F(StandIn, ClassicDispatchGetsTheReleasesRefusal) {
    const Result result = hyprctl({"dispatch", "movetoworkspacesilent", "3,address:0x55a0c221fc00"},
                                  {"FAKE_HYPRCTL_RELEASE=0.57"});
    // The refusal comes with status 7 but on standard output, and it quotes the dispatch cut short
    // after "3,ad".
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.out,
              "error: 3 [string \"return hl.dispatch(movetoworkspacesilent 3,ad...\"]:1: ')' "
              "expected near '3'\n\n → Note: dispatch in lua is a shorthand for "
              "hl.dispatch(...), your syntax might need to be updated.\n");
}

// The workspace on screen as each release writes it: 0.57 gives a named one no id.
TEST_F(StandIn, WritesTheWorkspaceOnScreenAsTheReleaseDoes) {
    struct Screen {
        Args env;
        json id;  // null: no "id"
    };
    for (const Screen& screen :
         {Screen{{"FAKE_HYPRCTL_SCREEN=4"}, 4},
          Screen{{"FAKE_HYPRCTL_SCREEN=4", "FAKE_HYPRCTL_RELEASE=0.57"}, 4},
          Screen{{"FAKE_HYPRCTL_SCREEN=web"}, -1337},
          Screen{{"FAKE_HYPRCTL_SCREEN=web", "FAKE_HYPRCTL_RELEASE=0.57"}, nullptr}}) {
        const json workspace = json::parse(hyprctl({"activeworkspace", "-j"}, screen.env).out);
        // A missing "id" reads as null through value(), which equals the nullptr of the last case.
        EXPECT_EQ(workspace.value("id", json()), screen.id) << workspace;
        // Only the 0.57 cases carry a second variable, so a size of 2 stands for "type expected".
        EXPECT_EQ(workspace.contains("type"), screen.env.size() == 2) << workspace;
    }
}

TEST_F(StandIn, FocusPutsTheWindowFirstInTheHistory) {
    // 0xa starts focused and 0xb last in the history, so neither check below can pass on the
    // desktop as written.
    json a = window("0xa", 1), b = window("0xb", 2), c = window("0xc", 3);
    a["focusHistoryID"] = 0;
    b["focusHistoryID"] = 2;
    c["focusHistoryID"] = 1;
    desktop({a, b, c});
    EXPECT_EQ(hyprctl({"dispatch", "focuswindow", "address:0xb"}).out, "ok\n");
    EXPECT_EQ(focusedWindow(), "0xb");
    EXPECT_EQ(hyprctl({"dispatch", "hl.dsp.focus({ window = \"address:0xc\" })"},
                      {"FAKE_HYPRCTL_RELEASE=0.57"})
                  .out,
              "ok\n");
    EXPECT_EQ(focusedWindow(), "0xc");
    // Each form only where the configuration reads it.
    EXPECT_EQ(
        hyprctl({"dispatch", "focuswindow", "address:0xa"}, {"FAKE_HYPRCTL_CONFIG=lua"}).status, 7);
    EXPECT_EQ(hyprctl({"dispatch", "hl.dsp.focus({ window = \"address:0xa\" })"}).out,
              "Invalid dispatcher\n");
    // Both refused forms named 0xa; the focus still on 0xc shows that neither changed the desktop.
    EXPECT_EQ(focusedWindow(), "0xc");
}

// A setting it cannot read stops it, with a line that names the setting,
// rather than doing nothing in silence.
TEST_F(StandIn, SettingItCannotReadStopsItWithALine) {
    for (const char* setting :
         {"FAKE_HYPRCTL_SIGNAL=3:BOGUS", "FAKE_HYPRCTL_SIGNAL=3", "FAKE_HYPRCTL_STALL=x:1000",
          "FAKE_HYPRCTL_SLOW_MS=fast", "FAKE_HYPRCTL_DIE=2:"}) {
        const Result result = hyprctl({"clients", "-j"}, {setting});
        const std::string name = std::string(setting).substr(0, std::string(setting).find('='));
        EXPECT_EQ(result.status, 2) << setting;
        EXPECT_EQ(result.err.rfind("hyprctl (stand-in): " + name + ": cannot read", 0), 0U)
            << setting << ": " << result.err;
    }
}

// A signal by its name as well as by its number: the run ends by it, once
// its moves are made.
TEST_F(StandIn, SignalSettingTakesItsName) {
    for (const char* signal : {"TERM", "SIGTERM", "15"}) {
        desktop(interruptedDesktop(false));
        std::filesystem::remove(dir / "received.log");
        extra_env = {std::string("FAKE_HYPRCTL_SIGNAL=3:") + signal};
        EXPECT_EQ(run("trelka", {"2", "5"}).status, 128 + 15) << signal;
        EXPECT_EQ(places(), interruptedExchanged()) << signal;
    }
}

}  // namespace
