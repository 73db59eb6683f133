// Fullscreen and maximized windows keep their state through an exchange or a
// move, on each release's way of taking it away from a window that windows
// arrive onto; a run without such a window sends what it always sent.
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include "support.h"

namespace {

using States = std::map<std::string, int>;  // address -> "fullscreen": 0, 1 maximized, 2 fullscreen

// 0xa1 and 0xa2 on workspace 1, 0xb1 and 0xb2 on 2, 0xc1 on 3, with these states.
json coveredDesktop(const States& states) {
    json clients = json::array();
    for (const auto& [address, workspace] : std::map<std::string, int>{
             {"0xa1", 1}, {"0xa2", 1}, {"0xb1", 2}, {"0xb2", 2}, {"0xc1", 3}}) {
        json client = window(address, workspace);
        const auto state = states.find(address);
        client["fullscreen"] = state == states.end() ? 0 : state->second;
        client["fullscreenClient"] = client["fullscreen"];
        clients.push_back(client);
    }
    return clients;
}

// The move to the park of workspace 2, where its covering window waits, in both forms.
Args park(const std::string& address) {
    return {"dispatch", "movetoworkspacesilent", "name:trelka-park-2,address:" + address};
}
Args luaPark(const std::string& address) {
    return {"dispatch",
            "hl.dsp.window.move({ workspace = \"name:trelka-park-2\", follow = false, "
            "window = \"address:" +
                address + "\" })"};
}

class CoveringWindow : public ToolTest {
  protected:
    States states() const {
        States now;
        for (const json& client : clients()) {
            now[client["address"].get<std::string>()] = client.value("fullscreen", 0);
        }
        return now;
    }
    json clients() const {
        std::ifstream in(dir / "desktop.json");
        return json::parse(in);
    }
};

struct StateCase {
    const char* name;
    const char* tool;
    States before;
    States after;
};

// The case's name, where a failing test shows its parameter.
void PrintTo(const StateCase& row, std::ostream* out) { *out << row.name; }

// Each case on each release's rule: 0.56 and 0.55 in a classic configuration,
// 0.56 in Lua, 0.57.
class StateTable : public CoveringWindow,
                   public ::testing::WithParamInterface<std::tuple<StateCase, const char*>> {};

TEST_P(StateTable, EveryWindowMovedWithItsState) {
    const auto& [row, release] = GetParam();
    extra_env = {release};
    desktop(coveredDesktop(row.before));
    const Result result = run(row.tool, {"1", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    const bool swap = std::string(row.tool) == "trelka";
    const std::map<std::string, std::string> want = {{"0xa1", "2"},
                                                     {"0xa2", "2"},
                                                     {"0xb1", swap ? "1" : "2"},
                                                     {"0xb2", swap ? "1" : "2"},
                                                     {"0xc1", "3"}};
    EXPECT_EQ(names(), want);
    States after = {{"0xa1", 0}, {"0xa2", 0}, {"0xb1", 0}, {"0xb2", 0}, {"0xc1", 0}};
    for (const auto& [address, state] : row.after) after[address] = state;
    EXPECT_EQ(states(), after);
}

const StateCase state_cases[] = {
    {"SwapFullscreenOnSecond", "trelka", {{"0xb1", 2}}, {{"0xb1", 2}}},
    {"SwapMaximizedOnSecond", "trelka", {{"0xb2", 1}}, {{"0xb2", 1}}},
    {"SwapFullscreenOnFirstListedFirst", "trelka", {{"0xa1", 2}}, {{"0xa1", 2}}},
    {"SwapFullscreenOnBoth", "trelka", {{"0xa2", 2}, {"0xb1", 2}}, {{"0xa2", 2}, {"0xb1", 2}}},
    {"SwapMaximizedOnFirstFullscreenOnSecond",
     "trelka",
     {{"0xa1", 1}, {"0xb2", 2}},
     {{"0xa1", 1}, {"0xb2", 2}}},
    {"DumpFullscreenOnFirst", "morvalen", {{"0xa1", 2}}, {{"0xa1", 2}}},
    {"DumpOntoFullscreen", "morvalen", {{"0xb1", 2}}, {{"0xb1", 2}}},
    {"DumpOntoMaximized", "morvalen", {{"0xb1", 1}}, {{"0xb1", 1}}},
    // One window covers a workspace: the one that was there stays so.
    {"DumpFullscreenOntoFullscreen", "morvalen", {{"0xa1", 2}, {"0xb1", 2}}, {{"0xb1", 2}}},
};

INSTANTIATE_TEST_SUITE_P(Releases, StateTable,
                         ::testing::Combine(::testing::ValuesIn(state_cases),
                                            ::testing::Values("FAKE_HYPRCTL_CONFIG=classic",
                                                              "FAKE_HYPRCTL_CONFIG=lua",
                                                              "FAKE_HYPRCTL_RELEASE=0.57")),
                         [](const auto& param_info) {
                             const std::string release = std::get<1>(param_info.param);
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    (release.find("lua") != std::string::npos    ? "lua056"
                                     : release.find("0.57") != std::string::npos ? "lua057"
                                                                                 : "classic");
                         });

// The second workspace's fullscreen window waits on a workspace of its own
// while the first's windows arrive, and comes last; the echo is what was sent.
TEST_F(CoveringWindow, SwapParksTheSecondsCoveringWindowAndMovesItLast) {
    desktop(coveredDesktop({{"0xa1", 2}, {"0xb1", 2}}));
    const Result result = run("trelka", {"1", "2", "--output"});
    const std::vector<Args> moves = {park("0xb1"), move("0xa2", 2), move("0xa1", 2),
                                     move("0xb2", 1), move("0xb1", 1)};
    std::vector<Args> sent = {query()};
    sent.insert(sent.end(), moves.begin(), moves.end());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), sent);
    EXPECT_EQ(result.out, echoOf(moves));
}

TEST_F(CoveringWindow, DumpBringsTheParkedWindowBackInLua) {
    extra_env = {"FAKE_HYPRCTL_RELEASE=0.57"};
    json clients = coveredDesktop({{"0xb2", 1}});
    for (json& client : clients) client["workspace"]["type"] = "normal";  // as 0.57 lists them
    desktop(clients);
    const Result result = run("morvalen", {"1", "2", "--output"});
    const std::vector<Args> moves = {luaPark("0xb2"), luaMove("0xa1", 2), luaMove("0xa2", 2),
                                     luaMove("0xb2", 2)};
    std::vector<Args> sent = {query()};
    sent.insert(sent.end(), moves.begin(), moves.end());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), sent);
    EXPECT_EQ(result.out, echoOf(moves));
    EXPECT_EQ(states()["0xb2"], 1);
}

// A fullscreen window shows in front of the others, and the compositor takes
// its state away when another window there gets the focus: the one that
// comes to the workspace on screen covering it gets the focus.
TEST_F(CoveringWindow, FocusGoesToTheCoveringWindowThatArrivesOnScreen) {
    json clients = coveredDesktop({{"0xb2", 2}});
    clients[0]["focusHistoryID"] = 0;  // 0xa1, on 1, on screen
    clients[2]["focusHistoryID"] = 1;  // 0xb1, used more recently than 0xb2
    clients[3]["focusHistoryID"] = 2;
    desktop(clients);
    const Result result = run("trelka", {"1", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(focusedWindow(), "0xb2");
    EXPECT_EQ(states()["0xb2"], 2);
}

// A park the compositor refuses is no move of its own: only the window's own
// move is reported, among the moves of the run. Refused too, it leaves the
// window where the park may have taken it, and the line says so.
TEST_F(CoveringWindow, RefusedParkIsNoMoveOfItsOwn) {
    desktop(coveredDesktop({{"0xb1", 2}}));
    extra_env = {"FAKE_HYPRCTL_FAILING=0xb1"};
    const Result result = run("trelka", {"1", "2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "trelka: 1 of 4 moves were refused; the first reply was \"error: the window could "
              "not be moved\"; not moved: \"0xb1\"; \"0xb1\" may be on trelka-park-2 till the "
              "next run brings it back\n");
    EXPECT_EQ(received(), (std::vector<Args>{query(), park("0xb1"), move("0xa1", 2),
                                             move("0xa2", 2), move("0xb2", 1), move("0xb1", 1)}));
}

// A state from an old release, a bool, is read the same way.
TEST_F(CoveringWindow, OldReleasesBoolIsAState) {
    json clients = coveredDesktop({});
    clients[2]["fullscreen"] = true;  // 0xb1
    desktop(clients);
    EXPECT_EQ(run("trelka", {"1", "2"}).status, 0);
    EXPECT_EQ(received().at(1), park("0xb1"));
}

// Nothing arrives on the workspace a window covers: nothing goes to a park.
// morvalen then has nothing to move; trelka only the first's windows.
TEST_F(CoveringWindow, NothingArrivesNothingIsParked) {
    struct Case {
        const char* tool;
        std::vector<Args> moves;
    };
    const Case cases[] = {{"morvalen", {}}, {"trelka", {move("0xa2", 4), move("0xa1", 4)}}};
    for (const Case& row : cases) {
        desktop(coveredDesktop({{"0xa1", 2}}));
        std::filesystem::remove(dir / "received.log");
        const Result result = run(row.tool, {"4", "1", "--output"});
        EXPECT_EQ(result.status, 0) << row.tool << ": " << result.err;
        std::vector<Args> sent = {query()};
        sent.insert(sent.end(), row.moves.begin(), row.moves.end());
        EXPECT_EQ(received(), sent) << row.tool;
        EXPECT_EQ(result.out, echoOf(row.moves)) << row.tool;
        EXPECT_EQ(states()["0xa1"], 2) << row.tool;
    }
}

// A window that an earlier run left on the park of workspace 2, as each
// release lists a named workspace, goes back there first, whatever the run's
// two workspaces, with its state.
TEST_F(CoveringWindow, WindowLeftOnAParkGoesBackFirst) {
    struct Case {
        const char* release;
        json park;
        Args back;
    };
    const Case cases[] = {
        {"FAKE_HYPRCTL_CONFIG=classic",
         {{"id", -1337}, {"name", "trelka-park-2"}},
         move("0xb1", 2)},
        {"FAKE_HYPRCTL_RELEASE=0.57",
         {{"address", "trelka-park-2"}, {"type", "normal"}, {"name", "trelka-park-2"}},
         luaMove("0xb1", 2)},
    };
    for (const Case& row : cases) {
        json clients = coveredDesktop({{"0xb1", 2}});
        clients[2]["workspace"] = row.park;
        desktop(clients);
        std::filesystem::remove(dir / "received.log");
        extra_env = {row.release};
        const Result result = run("morvalen", {"3", "7"});
        EXPECT_EQ(result.status, 0) << row.release << ": " << result.err;
        ASSERT_EQ(received().size(), 3U) << row.release;
        EXPECT_EQ(received()[1], row.back) << row.release;
        EXPECT_EQ(names()["0xb1"], "2") << row.release;
        EXPECT_EQ(names()["0xc1"], "7") << row.release;
        EXPECT_EQ(states()["0xb1"], 2) << row.release;
    }
}

// Killed while the second's fullscreen window waits on the park: the next
// run brings it back, then exchanges the two as if nothing had happened.
TEST_F(CoveringWindow, KilledAfterTheParkTheNextRunBringsTheWindowBack) {
    desktop(coveredDesktop({{"0xb1", 2}}));
    extra_env = {"FAKE_HYPRCTL_SIGNAL=2:9"};  // as the park is made
    EXPECT_EQ(run("trelka", {"1", "2"}).status, 128 + SIGKILL);
    // The park's hyprctl outlives the tool, and makes the move a moment later.
    std::string parked_on;
    for (int tries = 0; tries < 100 && parked_on != "trelka-park-2"; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        try {
            parked_on = names()["0xb1"];
        } catch (const std::exception&) {  // the desktop file as it is being written
        }
    }
    ASSERT_EQ(parked_on, "trelka-park-2");

    extra_env = {};
    const Result next = run("trelka", {"1", "2"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(names(),
              (std::map<std::string, std::string>{
                  {"0xa1", "2"}, {"0xa2", "2"}, {"0xb1", "1"}, {"0xb2", "1"}, {"0xc1", "3"}}));
    EXPECT_EQ(states()["0xb1"], 2);
}

// Killed as the park is asked for, a park that its hyprctl makes only a
// moment later: the next run, started at once, waits for that hyprctl before
// it reads the list, then brings the window back and exchanges the two.
TEST_F(CoveringWindow, NextRunStartedAtOnceWaitsForTheKilledRunsPark) {
    desktop(coveredDesktop({{"0xb1", 2}}));
    extra_env = {"FAKE_HYPRCTL_SIGNAL=2:9", "FAKE_HYPRCTL_LATE=2:300"};
    const Result result =
        runShell("trelka", R"("$0" 1 2; echo "first $?"; "$0" 1 2; echo "next $?")");
    EXPECT_EQ(result.out, "first 137\nnext 0\n") << result.err;
    EXPECT_EQ(received(), (std::vector<Args>{query(), park("0xb1"), query(), move("0xb1", 2),
                                             park("0xb1"), move("0xa1", 2), move("0xa2", 2),
                                             move("0xb2", 1), move("0xb1", 1)}));
    EXPECT_EQ(names(),
              (std::map<std::string, std::string>{
                  {"0xa1", "2"}, {"0xa2", "2"}, {"0xb1", "1"}, {"0xb2", "1"}, {"0xc1", "3"}}));
    EXPECT_EQ(states()["0xb1"], 2);
}

// A park whose answer is not a plain "ok" may have been made: the window's
// return is sent all the same, and the run ends as if it had been answered.
TEST_F(CoveringWindow, ParkAnsweredOddlyIsStillFollowedByTheReturn) {
    for (const char* reply : {"OK", " ok", "o"}) {
        desktop(coveredDesktop({{"0xb1", 2}}));
        wrapHyprctl(std::string(R"(case "$3" in name:*) "$standin" "$@" >/dev/null; echo ')") +
                    reply + R"(' ;; *) exec "$standin" "$@" ;; esac)");
        const Result result = run("morvalen", {"1", "2"});
        EXPECT_EQ(result.status, 0) << reply << ": " << result.err;
        EXPECT_EQ(names()["0xb1"], "2") << reply;
        EXPECT_EQ(states()["0xb1"], 2) << reply;
    }
}

// A window whose return from the park is refused is out of sight: the focus
// goes to a window known to be on the workspace on screen, never to it.
TEST_F(CoveringWindow, FocusNeverGoesToAWindowLeftOnThePark) {
    json clients = coveredDesktop({{"0xb1", 2}});
    clients[0]["focusHistoryID"] = 0;  // 0xa1, on 1
    desktop(clients);
    extra_env = {"FAKE_HYPRCTL_SCREEN=2"};
    wrapHyprctl(R"([ "$3" = 2,address:0xb1 ] && { echo 'Window not found'; exit 0; }
exec "$standin" "$@")");
    const Result result = run("morvalen", {"1", "2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(received().back(), (Args{"dispatch", "focuswindow", "address:0xa1"}));
    EXPECT_EQ(result.err,
              "morvalen: 1 of 4 moves were refused; the first reply was \"Window not found\"; "
              "not moved: \"0xb1\"; out of sight till the next run brings them back: \"0xb1\" "
              "on trelka-park-2\n");
}

// A window an earlier run left on a park whose return is refused again is
// named as still out of sight.
TEST_F(CoveringWindow, WindowLeftOnAParkThatStaysThereIsNamed) {
    json clients = coveredDesktop({{"0xb1", 2}});
    clients[2]["workspace"] = {{"id", -1337}, {"name", "trelka-park-2"}};
    desktop(clients);
    extra_env = {"FAKE_HYPRCTL_FAILING=0xb1"};
    const Result result = run("morvalen", {"3", "7"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "morvalen: 1 of 2 moves were refused; the first reply was \"error: the window "
              "could not be moved\"; not moved: \"0xb1\"; out of sight till the next run brings "
              "them back: \"0xb1\" on trelka-park-2\n");
}

// A window brought back from a park onto a workspace that a window of its
// own covers would take that one's state: the one there makes way on the
// park meanwhile, and comes back last, still fullscreen.
TEST_F(CoveringWindow, WindowComingBackFromAParkLeavesTheCoverThereAsItIs) {
    json clients = coveredDesktop({{"0xb1", 2}, {"0xb2", 2}});
    clients[2]["workspace"] = {{"id", -1337}, {"name", "trelka-park-2"}};  // 0xb1
    desktop(clients);
    const Result result = run("morvalen", {"3", "7"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), (std::vector<Args>{query(), park("0xb2"), move("0xb1", 2),
                                             move("0xb2", 2), move("0xc1", 7)}));
    EXPECT_EQ(names()["0xb1"], "2");
    EXPECT_EQ(names()["0xb2"], "2");
    EXPECT_EQ(states()["0xb2"], 2);
}

}  // namespace
