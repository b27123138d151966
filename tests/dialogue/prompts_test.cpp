/*
 * Checks how typed answers become numbers, choices and set memberships, mostly through tables of
 * cases. The two asking functions run on a fixture fed with a scripted answer, while the parsing
 * helpers are called directly on text. Several cases pin down where reading stops and which
 * answers count as no number.
 */
#include "dialogue/prompts.h"

#include <gtest/gtest.h>

#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::StepFixture;

struct SelectionCase {
    std::string answer;
    int16_t fallback;
    int16_t expected;
};

TEST(AskSelection, ReadsTwoCharactersAsANumber) {
    // Leading blanks are skipped, then at most two characters count, a sign included: "123" gives
    // 12 and "-12" gives -1. An empty answer gives 0, but blanks alone or a sign without a digit
    // give the fallback.
    const SelectionCase cases[] = {
        {"", 4, 0},    {"3", 0, 3},    {"   3", 0, 3}, {"\t\v\f\r3", 0, 3},
        {"12", 0, 12}, {"123", 0, 12}, {"-1", 0, -1},  {"+5", 0, 5},
        {"7x", 0, 7},  {"x", 4, 4},    {"   ", 4, 4},  {"-", 4, 4},
        {"+x", 4, 4},  {"0x1F", 9, 0}, {"-12", 0, -1}, {"--1", 3, 3},
    };
    for (const SelectionCase& c : cases) {
        StepFixture f(c.answer + "\n");
        // No case expects 99, so a result stored here by mistake would show.
        f.run.selection = 99;
        EXPECT_EQ(ask_selection(f.run, "", c.fallback), c.expected)
            << "answer '" << c.answer << "'";
        EXPECT_EQ(f.run.selection, 99) << "the caller keeps the selection";
        // The brackets show a blank and a zero, whatever the selection holds.
        EXPECT_EQ(f.transcript(), "{07}Enter selection [ 0]:\n") << c.answer;
    }
}

TEST(AskSelection, EndOfInputGivesZero) {
    StepFixture f("");
    EXPECT_EQ(ask_selection(f.run, "", 4), 0);
}

TEST(AskYesNo, OnlyALeadingYIsYes) {
    const std::pair<std::string, bool> cases[] = {
        {"y", true}, {"Y", true},  {"yes", true}, {"Ynot", true},
        {"", false}, {"n", false}, {" y", false}, {"N", false},
    };
    for (const auto& [answer, yes] : cases) {
        StepFixture f(answer + "\n");
        EXPECT_EQ(ask_yes_no(f.run, ""), yes) << "answer '" << answer << "'";
    }
}

TEST(ParseHexPair, OneOrTwoDigits) {
    // At most two digits count, so "1F0" is 1 * 16 + 15 = 31, and "0x1F" stops at the x with 0.
    // Upper-casing reaches only the first two characters, even in a refused answer: "aBc" becomes
    // "ABc".
    struct Case {
        std::string answer;
        bool valid;
        int value;
        std::string after;  // the answer after upper-casing
    };
    const Case cases[] = {
        {"ff", true, 255, "FF"},  {"A", true, 10, "A"},       {"0", true, 0, "0"},
        {"1F0", true, 31, "1F0"}, {"5Z", true, 5, "5Z"},      {"0x1F", true, 0, "0X1F"},
        {"7", true, 7, "7"},      {"aBc", true, 0xAB, "ABc"}, {"G1", false, 0, "G1"},
        {" 1", false, 0, " 1"},   {"-1", false, 0, "-1"},     {"", false, 0, ""},
        {"x", false, 0, "X"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.answer;
        buffer.resize(80, '\0');
        uint8_t value = 0;
        EXPECT_EQ(parse_hex_pair(buffer.data(), value), c.valid) << c.answer;
        // The value is compared only after success; a refused answer promises nothing about it.
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.answer;
        }
        EXPECT_STREQ(buffer.c_str(), c.after.c_str()) << c.answer;
    }
}

TEST(InCharSet, AsteriskAndNulAreNeverMembers) {
    for (const char* set : {lower_case_letters, hexadecimal_digits, upper_case_letters}) {
        EXPECT_FALSE(in_char_set('*', set));
        EXPECT_FALSE(in_char_set('\0', set));
    }
    EXPECT_TRUE(in_char_set('z', lower_case_letters));
    EXPECT_FALSE(in_char_set('Z', lower_case_letters));
    EXPECT_TRUE(in_char_set('F', hexadecimal_digits));
    EXPECT_FALSE(in_char_set('g', hexadecimal_digits));
    // 0xC1 is 'A' (0x41) with the top bit set, so a lookup that dropped that bit would wrongly
    // accept it.
    EXPECT_FALSE(in_char_set(static_cast<char>(0xC1), upper_case_letters));
}

TEST(ReadShortNumber, HexadecimalInEitherCase) {
    // Blanks and a sign may come first, unlike in parse_hex_pair, and the digits end after two:
    // "1FF" gives 0x1F.
    const std::tuple<std::string, bool, int> cases[] = {
        {"3f", true, 0x3F}, {"F", true, 15},  {"1FF", true, 0x1F}, {"-1", true, -1},
        {"G1", false, 0},   {"  ", false, 0}, {" +a", true, 10},   {"0x10", true, 0},
    };
    for (const auto& [text, ok, expected] : cases) {
        int value = 1234;
        EXPECT_EQ(read_short_number(text.c_str(), 16, value), ok) << text;
        if (ok) {
            EXPECT_EQ(value, expected) << text;
        }
    }
}

}  // namespace
}  // namespace kormix
