// Reading workspace numbers from the command line.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "entry.h"

namespace {

// Two tables drive readWorkspaceNumber(): texts it must read, with their values, and texts it must
// refuse, with the exact message. Leading white space and a sign are accepted and reading stops at
// the first character that is not a digit, so "3rd" gives 3. Text without a leading number, or
// with one beyond the range of int, raises a std::runtime_error that names the argument.
struct Readable {
    const char* text;
    int value;
};

// The quotes make leading blanks visible in a failure.
void PrintTo(const Readable& number, std::ostream* out) { *out << '"' << number.text << '"'; }

class ReadsLikeStoi : public ::testing::TestWithParam<Readable> {};

TEST_P(ReadsLikeStoi, Value) {
    EXPECT_EQ(readWorkspaceNumber(GetParam().text, "first"), GetParam().value);
}

// Both ends of int are included. The lowest is written as a subtraction because 2147483648 by
// itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(Numbers, ReadsLikeStoi,
                         ::testing::Values(Readable{"2", 2}, Readable{" 2", 2}, Readable{"+5", 5},
                                           Readable{"\t\n7", 7}, Readable{"3rd", 3},
                                           Readable{"2abc", 2}, Readable{"007", 7},
                                           Readable{"0", 0}, Readable{"-1", -1},
                                           Readable{"2147483647", 2147483647},
                                           Readable{"-2147483648", -2147483647 - 1}));

struct Unreadable {
    const char* text;
    const char* which;
    std::string message;
};

void PrintTo(const Unreadable& number, std::ostream* out) { *out << '"' << number.text << '"'; }

class RefusesWithTheArgumentNamed : public ::testing::TestWithParam<Unreadable> {};

TEST_P(RefusesWithTheArgumentNamed, Message) {
    try {
        readWorkspaceNumber(GetParam().text, GetParam().which);
        // Reached only if the call returned, which would otherwise pass unnoticed.
        ADD_FAILURE() << "read " << GetParam().text;
    } catch (const std::runtime_error& error) {
        // The standard errors of std::stoi are not runtime errors, so one let through would miss
        // this handler and fail the test.
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, RefusesWithTheArgumentNamed,
    ::testing::Values(
        Unreadable{"abc", "first", "the first workspace number \"abc\" is not a number"},
        Unreadable{"", "second", "the second workspace number \"\" is not a number"},
        Unreadable{"+", "first", "the first workspace number \"+\" is not a number"},
        Unreadable{" x5", "first", "the first workspace number \" x5\" is not a number"},
        Unreadable{"2147483648", "second",
                   "the second workspace number \"2147483648\" is out of range"},
        Unreadable{"-99999999999999999999", "first",
                   "the first workspace number \"-99999999999999999999\" is out of range"}));

}  // namespace
