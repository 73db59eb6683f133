// The command line, the same for both tools: usage, refusal, --output and the
// reading of the numbers, each checked against what reached the compositor.
#include <sstream>
#include <tuple>

#include "support.h"

namespace {

// Usage, help, version and refusal end with status 0 and send nothing to the compositor;
// bad_number alone ends with status 1. The last two differ only in standard output. The switch in
// the test has no default branch, so a new value needs its own there, or its rows would check
// nothing.
enum class Expect { usage, help, version, refusal, bad_number, moves, echoed_moves };

// The name becomes the second half of a test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
struct CommandLine {
    const char* name;
    Args args;
    Expect expect;
    std::string message{};  // for bad_number, after "<tool>: "
};

// Test names stay readable in CTest's listing.
void PrintTo(const CommandLine& line, std::ostream* out) { *out << line.name; }

// Windows x and y on workspace 2, z on 5, w on 3, listed in that order.
json sampleDesktop() { return {window("x", 2), window("y", 2), window("z", 5), window("w", 3)}; }

// The requests that 2 and 5 must cause on the sample desktop, in order. For trelka the workspaces
// swap: x and y go to 5, z to 2. For the other tool z stays. Neither list has w, on 3, so a move
// of it fails the test.
std::vector<Args> movesOf(const std::string& tool) {
    if (tool == "trelka") return {move("x", 5), move("y", 5), move("z", 2)};
    return {move("x", 5), move("y", 5)};
}

class CommandLineTest : public ToolTest,
                        public ::testing::WithParamInterface<std::tuple<const char*, CommandLine>> {
};

TEST_P(CommandLineTest, Behaves) {
    const std::string tool = std::get<0>(GetParam());
    const CommandLine& line = std::get<1>(GetParam());
    desktop(sampleDesktop());
    // Taken before the run, so that the cases where nothing may move can compare the whole desktop
    // with it.
    const auto before = places();
    const Result result = run(tool, line.args);

    switch (line.expect) {
        case Expect::help: {
            // The usage line first, as it stands; then where to read more, every
            // line within 80 columns.
            const std::string usage =
                "Usage: " + tool + " [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]\n";
            // When the output is shorter than the usage line, substr returns what there is, so the
            // check fails instead of throwing.
            EXPECT_EQ(result.out.substr(0, usage.size()), usage);
            for (const char* named : {"  --output ", "  --version ", "  --help ", "-h"}) {
                EXPECT_NE(result.out.find(named), std::string::npos) << named;
            }
            // The search for the last line starts at size - 2, before the closing line end, and so
            // finds the line end before it. In a text of 6 bytes with line ends at 2 and 5, it
            // starts at 4, finds 2 and leaves the text from 3 on.
            EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
                      "Key bindings, exit statuses and messages: man " + tool + "\n");
            std::stringstream lines(result.out);
            for (std::string each; std::getline(lines, each);) EXPECT_LE(each.size(), 80U) << each;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(received().empty());
            break;
        }
        // Even a refusal is no error to the caller: status 0, and nothing on standard error.
        case Expect::usage:
        case Expect::version:
        case Expect::refusal:
            EXPECT_EQ(result.out,
                      line.expect == Expect::usage
                          ? "Usage: " + tool + " [WORKSPACE_NUMBER_1] [WORKSPACE_NUMBER_2]\n"
                      : line.expect == Expect::version ? tool + " " + TRELKA_VERSION + "\n"
                                                       : "Nahhh that's stupid\n");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(received().empty());
            EXPECT_EQ(places(), before);
            break;
        case Expect::bad_number:
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, tool + ": " + line.message + "\n");
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(received().empty());
            EXPECT_EQ(places(), before);
            break;
        case Expect::moves:
        case Expect::echoed_moves: {
            // The whole log is compared, so the list must be asked for once, before the moves, and
            // any further request, such as a focus, fails the case.
            std::vector<Args> expected = {query()};
            const std::vector<Args> moves = movesOf(tool);
            expected.insert(expected.end(), moves.begin(), moves.end());
            EXPECT_EQ(result.out, line.expect == Expect::echoed_moves ? echoOf(moves) : "");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(received(), expected);
            break;
        }
    }
}

// A number is read from the start of its text: "2abc" is 2, so "2" with "2abc" is refused as
// equal. Zero and -1 are refused too, but -2147483649, one below the smallest 32-bit int, is out
// of range. The options --help and --version count only when alone; before a second argument they
// are read as a number. And --output counts only as the last of three arguments, spelt exactly so;
// other text after the two numbers changes nothing.
const CommandLine cases[] = {
    {"NoArguments", {}, Expect::usage},
    {"OneArgument", {"3"}, Expect::usage},
    {"OnlyOutput", {"--output"}, Expect::usage},
    {"Version", {"--version"}, Expect::version},
    {"VersionSpeltOtherwise", {"--Version"}, Expect::usage},
    {"Help", {"--help"}, Expect::help},
    {"HelpShort", {"-h"}, Expect::help},
    {"HelpAsAWord", {"help"}, Expect::usage},
    {"HelpWithMore",
     {"--help", "2"},
     Expect::bad_number,
     "the first workspace number \"--help\" is not a number"},
    {"VersionWithMore",
     {"--version", "2"},
     Expect::bad_number,
     "the first workspace number \"--version\" is not a number"},
    {"Equal", {"2", "2"}, Expect::refusal},
    {"EqualOnceRead", {"2", "2abc"}, Expect::refusal},
    {"EqualWithOutput", {"4", "4", "--output"}, Expect::refusal},
    {"FirstZero", {"0", "4"}, Expect::refusal},
    {"FirstNegative", {"-1", "4"}, Expect::refusal},
    {"SecondZero", {"4", "0"}, Expect::refusal},
    {"FirstNotNumber",
     {"abc", "5"},
     Expect::bad_number,
     "the first workspace number \"abc\" is not a number"},
    {"SecondNotNumber",
     {"2", "five"},
     Expect::bad_number,
     "the second workspace number \"five\" is not a number"},
    {"OptionFirst",
     {"--output", "2", "5"},
     Expect::bad_number,
     "the first workspace number \"--output\" is not a number"},
    {"SecondOutOfRange",
     {"2", "99999999999"},
     Expect::bad_number,
     "the second workspace number \"99999999999\" is out of range"},
    {"FirstOutOfRange",
     {"-2147483649", "5"},
     Expect::bad_number,
     "the first workspace number \"-2147483649\" is out of range"},
    // Control bytes never reach the terminal raw: an escape sequence is shown, not run.
    {"EscapeSequence",
     {"\x1b[31mX", "2"},
     Expect::bad_number,
     "the first workspace number \"\\x1b[31mX\" is not a number"},
    {"ControlBytes",
     {"2", "\a\r\n\x7f"},
     Expect::bad_number,
     "the second workspace number \"\\x07\\x0d\\n\\x7f\" is not a number"},
    {"Plain", {"2", "5"}, Expect::moves},
    {"Output", {"2", "5", "--output"}, Expect::echoed_moves},
    {"OutputCapitalised", {"2", "5", "--Output"}, Expect::moves},
    {"OutputShort", {"2", "5", "-o"}, Expect::moves},
    {"OutputWithValue", {"2", "5", "--output="}, Expect::moves},
    {"OutputNotLast", {"2", "5", "--output", "x"}, Expect::moves},
    {"ExtraArgument", {"2", "5", "9"}, Expect::moves},
    {"SpaceAndPlus", {" 2", "+5"}, Expect::moves},
    {"TrailingText", {"2abc", "5"}, Expect::moves},
};

INSTANTIATE_TEST_SUITE_P(BothTools, CommandLineTest,
                         ::testing::Combine(::testing::Values("trelka", "morvalen"),
                                            ::testing::ValuesIn(cases)),
                         [](const auto& param_info) {
                             // Gives names such as trelka_Plain; the tool in front keeps the two
                             // tests of one row apart.
                             return std::string(std::get<0>(param_info.param)) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

}  // namespace
