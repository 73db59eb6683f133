// The tools against the stand-in compositor: which windows move, in what
// order, with what commands, and how a failure ends the run.
#include <fstream>
#include <sstream>

#include "support.h"

namespace fs = std::filesystem;

namespace {

class Tools : public ToolTest {};

// One run of a tool on a desktop: what hyprctl is asked, in order, where the
// windows end up, and what --output echoes.
struct MoveCase {
    const char* name;
    json clients;
    const char* tool;
    Args args;
    Args env;
    // The test puts query() in front of these itself and compares the whole sequence, so a row
    // with nothing to move leaves this empty and still proves that the list was asked for once and
    // nothing else was.
    std::vector<Args> calls;  // after the query
    // Names every window of the row's desktop, moved or not, because the test compares it with
    // places() as a whole; w on 3 and s on -98 are there to show that bystanders stay.
    Places after;
    std::string out;
};

// GoogleTest finds this by argument type and prints the row's name in a failure; without it a row
// would be shown as a dump of its bytes.
void PrintTo(const MoveCase& row, std::ostream* out) { *out << row.name; }

class Moves : public ToolTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, AreMadeInListOrder) {
    const MoveCase& row = GetParam();
    desktop(row.clients);
    extra_env = row.env;
    const Result result = run(row.tool, row.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    // The rows hold only the dispatches, so the expected log is built as the query followed by the
    // row's calls. An extra, missing, repeated or reordered request fails the comparison.
    std::vector<Args> calls = {query()};
    calls.insert(calls.end(), row.calls.begin(), row.calls.end());
    EXPECT_EQ(received(), calls);
    EXPECT_EQ(places(), row.after);
}

// Both members carry the same "grouped" list, so the names g1 and g2 are fixed here and a row must
// use exactly those addresses. The group row still expects one dispatch for each member.
json grouped(const std::string& address) {
    json member = window(address, 2);
    member["grouped"] = {"g1", "g2"};
    return member;
}

// Shown on every workspace, a pinned window is listed on the one on screen:
// it stays, and so does its focus.
json pinned(const std::string& address, bool is_pinned, bool focused) {
    json client = window(address, 2);
    // Written for false as well as true, so the unpinned q carries the key too and it is the
    // value, not the key's presence, that decides whether a window moves.
    client["pinned"] = is_pinned;
    // Focus is expressed as place 0 in the focus history; otherwise the value that window() gave
    // is left as it is.
    if (focused) client["focusHistoryID"] = 0;
    return client;
}

const json xyz = {window("x", 2), window("y", 2), window("z", 5)};

// Moves off the first workspace come before those off the second. With x and y on 2 and z on 5,
// trelka 2 5 sends x and y to 5, then z to 2, while morvalen 2 5 stops after y and leaves z in
// place. Rows with --output and nothing to move expect an empty echo, and the group and pinned
// rows check which windows are picked.
INSTANTIATE_TEST_SUITE_P(
    Desktops, Moves,
    ::testing::Values(MoveCase{"TrelkaExchangesTwoWorkspaces",
                               {window("x", 2), window("w", 3), window("y", 2), window("z", 5),
                                window("s", -98)},
                               "trelka",
                               {"2", "5"},
                               {},
                               {move("x", 5), move("y", 5), move("z", 2)},
                               {{"x", 5}, {"y", 5}, {"z", 2}, {"w", 3}, {"s", -98}},
                               ""},
                      MoveCase{"MorvalenMovesOnlyTheFirstWorkspace",
                               xyz,
                               "morvalen",
                               {"2", "5"},
                               {},
                               {move("x", 5), move("y", 5)},
                               {{"x", 5}, {"y", 5}, {"z", 5}},
                               ""},
                      MoveCase{"MorvalenTheOtherWay",
                               xyz,
                               "morvalen",
                               {"5", "2", "--output"},
                               {},
                               {move("z", 2)},
                               {{"x", 2}, {"y", 2}, {"z", 2}},
                               "hyprctl dispatch movetoworkspacesilent 2,address:z\n"},
                      MoveCase{"TrelkaWithNothingToMove",
                               {window("x", 2), window("z", 5)},
                               "trelka",
                               {"7", "8", "--output"},
                               {},
                               {},
                               {{"x", 2}, {"z", 5}},
                               ""},
                      MoveCase{"MorvalenWithNothingToMove",
                               {window("x", 2), window("z", 5)},
                               "morvalen",
                               {"7", "2", "--output"},
                               {},
                               {},
                               {{"x", 2}, {"z", 5}},
                               ""},
                      MoveCase{"MorvalenWithNothingToMoveSilently",
                               {window("x", 2), window("z", 5)},
                               "morvalen",
                               {"7", "2"},
                               {},
                               {},
                               {{"x", 2}, {"z", 5}},
                               ""},
                      MoveCase{"GroupMovesWithItsFirstMember",
                               {grouped("g1"), grouped("g2"), window("z", 5)},
                               "trelka",
                               {"2", "5"},
                               {},
                               {move("g1", 5), move("g2", 5), move("z", 2)},
                               {{"g1", 5}, {"g2", 5}, {"z", 2}},
                               ""},
                      MoveCase{"PinnedWindowStaysWhereItIs",
                               {pinned("p", true, true), pinned("q", false, false), window("z", 5)},
                               "trelka",
                               {"2", "5"},
                               {"FAKE_HYPRCTL_SCREEN=2"},
                               {move("q", 5), move("z", 2)},
                               {{"p", 2}, {"q", 5}, {"z", 2}},
                               ""}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(Tools, ReadsARealCapture) {
    std::ifstream capture(std::string(FIXTURES_DIR) + "/clients-new.json");
    desktop(json::parse(capture));
    EXPECT_EQ(run("morvalen", {"5", "1"}).status, 0);
    EXPECT_EQ(places(), (Places{{"0x5631a8907ae0", 1}}));
}

TEST_F(Tools, AddressesReachHyprctlAsOneArgumentUntouchedByAnyShell) {
    // Each of the pwned entries would create a file if a shell ever parsed it. The entry with the
    // tab must stay last: the check of the echo below treats the final one as the escaped word and
    // the others as plain text.
    const Args addresses = {"0x1 two",
                            "it's \"quoted\"",
                            "a;touch pwned-semicolon",
                            "$(touch pwned-subst)",
                            "`touch pwned-tick`",
                            "x|touch pwned-pipe",
                            "a\\b\tc"};
    json clients = json::array();
    std::vector<Args> expected = {query()};
    for (const std::string& address : addresses) {
        clients.push_back(window(address, 2));
        expected.push_back(move(address, 5));
    }
    desktop(clients);
    const Result result = run("trelka", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), expected);
    // The echo is the command's words joined by spaces, whatever the address
    // holds; one with a control byte is one escaped word.
    EXPECT_EQ(result.out, echoOf(std::vector<Args>(expected.begin() + 1, expected.end() - 1)) +
                              "hyprctl dispatch movetoworkspacesilent $'5,address:a\\\\b\\tc'\n");
    for (const auto& [address, workspace] : places()) EXPECT_EQ(workspace, 5) << address;
    // rfind with position 0 matches only at the start of the name, so it gives 0 for a file such
    // as pwned-tick and npos for the files that belong here.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos);
    }
}

// An address that is not plain text is echoed as one word that bash reads
// back as it is: a line end starts no command of its own, and no escape
// sequence reaches the terminal. Pasted, the lines make the same dispatches.
TEST_F(Tools, EchoOfAnAddressThatIsNotPlainTextIsOneWordALine) {
    // One address holds a line end, one holds terminal sequences that set the title and clear the
    // screen, and one holds a quote and a two-byte UTF-8 letter. The last has no control byte and
    // is still expected in the escaped form, so bytes outside ASCII call for it too.
    const Args addresses = {"0x1\nhyprctl dispatch exec touch pwned", "0x2\x1b]0;title\x07\x1b[2J",
                            "0x3 it's \xc3\xa9"};
    json clients = json::array();
    for (const std::string& address : addresses) clients.push_back(window(address, 2));
    desktop(clients);
    const Result result = run("morvalen", {"2", "5", "--output"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Inside $'...' the line end becomes \n, the quote \' and the other special bytes \x with two
    // hex digits, so each dispatch takes exactly one line of output.
    EXPECT_EQ(result.out,
              "hyprctl dispatch movetoworkspacesilent $'5,address:0x1\\nhyprctl dispatch exec "
              "touch pwned'\n"
              "hyprctl dispatch movetoworkspacesilent $'5,address:0x2\\x1b]0;title\\x07\\x1b[2J'\n"
              "hyprctl dispatch movetoworkspacesilent $'5,address:0x3 it\\'s \\xc3\\xa9'\n");
    // Must be read before the log is removed below; it is what the replay is measured against.
    const std::vector<Args> sent = received();
    // Puts the windows back on workspace 2, so that the replay starts from the same desktop as the
    // tool did.
    desktop(clients);
    // Without this the log would still hold the tool's own requests when the replay is compared.
    fs::remove(dir / "received.log");
    std::ofstream(dir / "echoed.sh") << result.out;
    EXPECT_EQ(runShell("morvalen", "bash ./echoed.sh >/dev/null").status, 0);
    // The script holds dispatches and no window query, so the first recorded request is left out
    // of the comparison.
    EXPECT_EQ(received(), std::vector<Args>(sent.begin() + 1, sent.end()));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// The list is close to a megabyte of JSON, since the titles alone take over 900,000 bytes, and
// just 20 of its 3000 windows are to be moved.
TEST_F(Tools, HandlesThousandsOfClientsWithLongLines) {
    json clients = json::array();
    std::vector<Args> expected = {query()}, back;
    Places want;
    for (int i = 0; i < 3000; ++i) {
        const std::string address = "0x" + std::to_string(100000 + i);
        // Workspace 2 gets i = 7, 257 and so on to 2757, 12 windows; workspace 5 gets i = 9, 409
        // and so on to 2809, 8 windows. The two conditions never meet, as i modulo 50 is 7 in one
        // and 9 in the other. The rest land on 10 to 29, for example i = 12 on 22, clear of both
        // workspaces.
        const int workspace = i % 250 == 7 ? 2 : i % 400 == 9 ? 5 : 10 + i % 20;
        json client = window(address, workspace);
        client["title"] = std::string(300, 't') + std::to_string(i);
        clients.push_back(client);
        want[address] = workspace == 2 ? 5 : workspace == 5 ? 2 : workspace;
        if (workspace == 2) expected.push_back(move(address, 5));
        // Kept apart because the two workspaces are interleaved in the list: window 9 on 5 comes
        // before window 257 on 2, yet its move is expected only after all 12 moves off workspace
        // 2.
        if (workspace == 5) back.push_back(move(address, 2));
    }
    expected.insert(expected.end(), back.begin(), back.end());
    desktop(clients);
    const Result result = run("trelka", {"2", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(places(), want);
}

// Refused moves: every move is still tried, in order, in the classic form
// (only a refusal that names hl.dispatch means Lua), and the first refusal
// is reported at the end. Windows x and y on 2, z on 5.
struct Refusal {
    const char* name;
    const char* tool;
    Args env;
    // Serves twice: as the dispatches hyprctl must receive and as the lines --output must echo. A
    // refused move is therefore echoed like any other, and is not asked a second time.
    std::vector<Args> moves;
    Places after;
    // Without the tool's name and the line end, which the test adds.
    std::string error;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedMoves : public Tools, public ::testing::WithParamInterface<Refusal> {};

// Compares standard error as a whole, so the report has to be one line however many moves were
// refused.
TEST_P(RefusedMoves, AreAllTriedThenReported) {
    const Refusal& refusal = GetParam();
    desktop({window("x", 2), window("y", 2), window("z", 5)});
    extra_env = refusal.env;
    const Result result = run(refusal.tool, {"2", "5", "--output"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, echoOf(refusal.moves));
    EXPECT_EQ(result.err, std::string(refusal.tool) + ": " + refusal.error + "\n");
    std::vector<Args> want = {query()};
    want.insert(want.end(), refusal.moves.begin(), refusal.moves.end());
    EXPECT_EQ(received(), want);
    EXPECT_EQ(places(), refusal.after);
}

const std::string not_found = "the first reply was \"Window not found\"";

// In EveryWindowGone the environment names y before x, but the report lists "x", "y", the order of
// the moves. It counts 2 of 2 because morvalen never tries z. ErrorThatIsNotLua shows that a reply
// starting with "error" brings no second attempt in another form.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedMoves,
    ::testing::Values(
        Refusal{"WindowGone",
                "trelka",
                {"FAKE_HYPRCTL_GONE=x"},
                {move("x", 5), move("y", 5), move("z", 2)},
                {{"x", 2}, {"y", 5}, {"z", 2}},
                "1 of 3 moves were refused; " + not_found + "; not moved: \"x\""},
        Refusal{"EveryWindowGone",
                "morvalen",
                {"FAKE_HYPRCTL_GONE=y,x"},
                {move("x", 5), move("y", 5)},
                {{"x", 2}, {"y", 2}, {"z", 5}},
                "2 of 2 moves were refused; " + not_found + "; not moved: \"x\", \"y\""},
        Refusal{"ErrorThatIsNotLua",
                "trelka",
                {"FAKE_HYPRCTL_FAILING=x"},
                {move("x", 5), move("y", 5), move("z", 2)},
                {{"x", 2}, {"y", 5}, {"z", 2}},
                "1 of 3 moves were refused; the first reply was \"error: the window could not "
                "be moved\"; not moved: \"x\""}),
    [](const auto& param_info) { return param_info.param.name; });

// Each of these ends the run before any move, with one line of the tool's
// own. Every window list the tools refuse is here, run by both tools, with
// standard error read from a file and on /dev/null (as under a key binding),
// where the same line also goes to the compositor's error banner.
struct ListFailure {
    const char* name;
    // May be any JSON value, not just an array, since null and an object are among the cases.
    json clients;
    Args env;
    std::string path;  // "" keeps the default PATH; "standin": no gojq; "system": no hyprctl
    // Follows the tool's name and a colon; the same text is expected on standard error and in the
    // banner.
    std::string message;
};

void PrintTo(const ListFailure& failure, std::ostream* out) { *out << failure.name; }

// The parameters are the tool, "read" or "unseen" for where standard error goes, and the failure
// itself.
class RefusesTheWindowList
    : public ToolTest,
      public ::testing::WithParamInterface<std::tuple<const char*, const char*, ListFailure>> {};

TEST_P(RefusesTheWindowList, BeforeAnyMoveWithOneLineOfItsOwn) {
    const std::string tool = std::get<0>(GetParam());
    // Converted to std::string first, because == on two const char pointers would compare
    // addresses instead of text.
    const bool unseen = std::string(std::get<1>(GetParam())) == "unseen";
    const ListFailure& failure = std::get<2>(GetParam());
    desktop(failure.clients);
    extra_env = failure.env;
    if (failure.path == "standin") path_var = STANDIN_BIN_DIR;
    // This case relies on none of the three directories holding a hyprctl.
    if (failure.path == "system") path_var = "/usr/local/bin:/usr/bin:/bin";
    const std::string own = tool + ": " + failure.message;

    if (unseen) {
        // The shell prints the tool's status because its own is that of the echo. As "status 1"
        // must be all of standard output, this also shows that --output echoed no move.
        const Result result = runShell(tool, R"("$0" 2 5 --output 2>/dev/null; echo "status $?")");
        EXPECT_EQ(result.out, "status 1\n");
        // Without hyprctl nothing reaches the stand-in, the banner included.
        const std::vector<Args> want = failure.path == "system"
                                           ? std::vector<Args>{}
                                           : std::vector<Args>{query(), notify(own)};
        EXPECT_EQ(received(), want);
        return;
    }
    const Result result = run(tool, {"2", "5", "--output"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Children's complaints pass through above; the tool's own line comes last, once.
    ASSERT_GE(result.err.size(), own.size() + 1) << result.err;
    // The length check above has to stop the test when it fails: the sizes are unsigned, and a
    // short text would wrap the subtraction and make substr throw. With 100 bytes of text and an
    // own line of 60, the tail starts at 39 and takes 61 bytes, line end included.
    EXPECT_EQ(result.err.substr(result.err.size() - own.size() - 1), own + "\n");
    // find gives the first place where the tool's name appears, so a match with the start of the
    // last line means there is no earlier line of the tool's.
    EXPECT_EQ(result.err.find(tool + ": "), result.err.size() - own.size() - 1) << result.err;
    // A loop instead of a comparison with one query: the log may be empty, as without hyprctl, or
    // hold the query more than once, but a move or a banner fails.
    for (const Args& call : received()) EXPECT_EQ(call, query());
}

const std::string hint = "; check that Hyprland is running and that hyprctl and gojq are on PATH";
const std::string no_list = "got no window list from \"hyprctl clients -j | gojq -c -M\"" + hint;

// A list the tools accept, so in the cases that use it the failure can come only from the
// environment or PATH.
const json some_windows = {window("x", 2), window("z", 5)};

// The braces of string-keyed pairs make a JSON object; the argument may be of any type, which lets
// a case pass the number 1 where an object belongs.
json withWorkspace(const json& workspace) {
    return {{"address", "0xa1"}, {"workspace", workspace}};
}

// Entries are numbered from 1 in the messages. Many faulty entries follow a good window, which
// shows that the whole list is checked before the first move. The NUL address is given its length,
// 5, since a plain literal would end at the NUL and become "0x1", the other window's address. The
// long address has 2 + 140000 bytes, above Linux's usual 131072 for one argument, and its message
// quotes the first 200. "not hex" is refused only because of the release set beside it.
const ListFailure list_failures[] = {
    {"CompositorNotRunning", some_windows, {"FAKE_HYPRCTL_DOWN=1"}, "", no_list},
    {"NoHyprctl", some_windows, {}, "system", no_list},
    {"NoGojq", some_windows, {}, "standin", no_list},
    {"ListIsNull", nullptr, {}, "", "the window list is not a JSON array but null" + hint},
    {"ListIsObject",
     json::object(),
     {},
     "",
     "the window list is not a JSON array but object" + hint},
    {"EntryNotObject",
     {window("x", 2), "0x1"},
     {},
     "",
     "window list entry 2 is string, not an object"},
    {"EntryWithoutWorkspace",
     {window("x", 2), {{"address", "0xa1"}}},
     {},
     "",
     "window list entry 2 has no \"workspace\" object"},
    {"WorkspaceNotObject",
     {withWorkspace(1)},
     {},
     "",
     "window list entry 1 has no \"workspace\" object"},
    {"IdAsText",
     {window("x", 2),
      withWorkspace({{"address", "5"}, {"id", "5"}, {"type", "normal"}, {"name", "5"}})},
     {"FAKE_HYPRCTL_RELEASE=0.57"},
     "",
     "window list entry 2 has an \"id\" in its \"workspace\" that is not an integer but a string"},
    {"IdFraction",
     {withWorkspace({{"id", 2.5}})},
     {},
     "",
     "window list entry 1 has an \"id\" in its \"workspace\" that is not an integer but a number"},
    {"IdNull",
     {withWorkspace({{"id", nullptr}})},
     {},
     "",
     "window list entry 1 has an \"id\" in its \"workspace\" that is not an integer but null"},
    {"EntryWithoutAddress",
     {window("x", 2), {{"workspace", {{"id", 5}}}}},
     {},
     "",
     "window list entry 2 has no string \"address\""},
    {"AddressNotString",
     {{{"address", nullptr}, {"workspace", {{"id", 3}}}}},
     {},
     "",
     "window list entry 1 has no string \"address\""},
    // A NUL byte would end the argument, and name another window.
    {"AddressWithANulByte",
     {window("0x1", 5), window(std::string("0x1\0x", 5), 2)},
     {},
     "",
     "the address \"0x1\\x00x\" of a window on workspace 2 holds a NUL byte, which no dispatch "
     "can carry; no window was moved"},
    // Too long to pass: that move alone would fail, the others made.
    {"AddressTooLongToPass",
     {window("0x1", 5), window("0x" + std::string(140000, 'a'), 2)},
     {},
     "",
     "the address \"0x" + std::string(198, 'a') +
         "\"... (cut) of a window on workspace 2 is 140002 bytes long, more than an argument of "
         "hyprctl can hold; no window was moved"},
    // Known from the list: a release that reads only Lua.
    {"AddressNotHexOnALuaOnlyRelease",
     {window("0x1", 5),
      {{"address", "not hex"},
       {"workspace", {{"address", "2"}, {"id", 2}, {"type", "normal"}, {"name", "2"}}}}},
     {"FAKE_HYPRCTL_RELEASE=0.57"},
     "",
     "the address \"not hex\" of a window on workspace 2 is not 0x and hexadecimal digits, the "
     "only form a Lua dispatch takes; no window was moved"},
};

// Two tools, two places for standard error and 16 failures make 64 tests, so a new entry in the
// list adds four.
INSTANTIATE_TEST_SUITE_P(BothTools, RefusesTheWindowList,
                         ::testing::Combine(::testing::Values("trelka", "morvalen"),
                                            ::testing::Values("read", "unseen"),
                                            ::testing::ValuesIn(list_failures)),
                         [](const auto& param_info) {
                             // Gives names such as trelka_unseen_NoGojq. GoogleTest takes only
                             // letters, digits and underscores here and needs each name to be
                             // unique, which binds the name field of the failures as well.
                             return std::string(std::get<0>(param_info.param)) + "_" +
                                    std::get<1>(param_info.param) + "_" +
                                    std::get<2>(param_info.param).name;
                         });

}  // namespace
