/*
 * Exercises ask_color_value, which shows a stored colour, reads a number and writes it back, and
 * the table rules that a changed background sets off. The driver's colour word and signature
 * choose the rules: 16 colours, 4 colours with their own storage form, or none. The ColorRole
 * passed in then decides whether the drawing table and the other background are updated too. Most
 * tests put known bytes in a rig, ask once, and compare with a table worked out separately. The
 * last tests call the table builders, the model test and the index conversion directly.
 */
#include "colors/color_prompt.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "modes/mode_tables.h"
#include "support/color_rig.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::ColorRig;

constexpr const char* border_label = "      Enter Border Color               ";
// Offsets in the colour block, to be passed through rig.color_offset and not used as image
// positions.
constexpr size_t border = 13;
constexpr size_t graphics_background = 16;

// The exact text of a border prompt. The number is padded to three places, so 5 gives "[  5]:".
std::string prompt(int shown) {
    char text[80];
    std::snprintf(text, sizeof text, "%s [%3d]:", border_label, shown);
    return text;
}

// The Release 9 table repeats one row of 16 values, the background's place taken by 8 (for a
// background of 7) or 15; these are the rows for the backgrounds the tests use.
const std::map<int, std::array<uint8_t, 16>> release_9_rows = {
    {0, {15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {7, {0, 1, 2, 3, 4, 5, 6, 8, 8, 9, 10, 11, 12, 13, 14, 15}},
    {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 13, 14, 15}},
    {15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {-3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
};

// Leaves entry 0 at zero, so callers compare from entry 1. Entry 39 takes row[7], which is 8 for a
// background of 7. A background without a row makes at() throw, so a new test value needs a new
// row.
std::vector<uint8_t> release_9_table(int background) {
    const std::array<uint8_t, 16>& row = release_9_rows.at(background);
    std::vector<uint8_t> table(256);
    for (size_t i = 1; i < 256; ++i) {
        table[i] = row[i % 16];
    }
    return table;
}

// Entries 1 to 255 of a table; entry 0 is each test's own business.
std::vector<uint8_t> colors_1_to_255(const std::vector<uint8_t>& table) {
    return std::vector<uint8_t>(table.begin() + 1, table.end());
}

struct ReadingCase {
    const char* name;
    const char* answers;
    // The byte starts at 5, so a 5 here mostly means that the stored value was kept.
    uint8_t expected;
    // The number of rejected answers. The prompt itself appears once more than this.
    int retries;
};

class AnswerReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(AnswerReading, StoresTheTwoCharacterNumberOrAsksAgain) {
    const ReadingCase& c = GetParam();
    ColorRig rig(color_driver(16), c.answers);
    rig.run.image.set_byte(rig.color_offset(border), 5);
    ask_color_value(rig.run, ColorRole::ordinary_value, "", border_label, rig.color_offset(border));
    EXPECT_EQ(rig.byte(rig.color_offset(border)), c.expected);
    EXPECT_EQ(rig.count("Invalid data, please retry!\n"), static_cast<size_t>(c.retries));
    // Each repeated prompt still shows 5, because a rejected answer stores nothing.
    EXPECT_EQ(rig.count(prompt(5)), static_cast<size_t>(c.retries + 1));
}

// Leading blanks are skipped, then at most two characters count. So "123" is 12, and "-12" is -1,
// stored as 255. A digit followed by something else is accepted, as in "7x", but a sign needs a
// digit directly after it. An empty line or the end of input keeps the value without an error,
// while a line of blanks is rejected.
INSTANTIATE_TEST_SUITE_P(SixteenColors, AnswerReading,
                         ::testing::Values(ReadingCase{"end_of_input", "", 5, 0},
                                           ReadingCase{"empty_line", "\n9\n", 5, 0},
                                           ReadingCase{"digit", "3\n", 3, 0},
                                           ReadingCase{"leading_blanks", "   5\n", 5, 0},
                                           ReadingCase{"leading_tab", " \t4\n", 4, 0},
                                           ReadingCase{"three_digits", "123\n", 12, 0},
                                           ReadingCase{"trailing_letter", "7x\n", 7, 0},
                                           ReadingCase{"minus_one", "-1\n", 255, 0},
                                           ReadingCase{"minus_nine", "-9\n", 247, 0},
                                           ReadingCase{"plus_sign", "+5\n", 5, 0},
                                           ReadingCase{"sign_takes_a_place", "-12\n", 255, 0},
                                           ReadingCase{"ninety_nine", "99\n", 99, 0},
                                           ReadingCase{"letter_then_number", "x\n9\n", 9, 1},
                                           ReadingCase{"lone_signs", "-\n+\n2\n", 2, 2},
                                           ReadingCase{"blanks_only_then_end", "   \n", 5, 1},
                                           ReadingCase{"sign_blank_digit", "- 1\n", 5, 1},
                                           ReadingCase{"letter_at_end_of_input", "x", 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The console starts in attribute 9, so the prompt has to switch to 7. The single {07} shows that
// the message and the repeated prompt stay in that attribute.
TEST(ColorValuePrompt, PromptIsInAttribute7AndRepeatsUnchangedAfterBadAnswer) {
    ColorRig rig(color_driver(16), "x\n3\n");
    rig.run.image.set_byte(rig.color_offset(border), 5);
    rig.run.console.set_text_attribute(9);
    ask_color_value(rig.run, ColorRole::ordinary_value, "", border_label, rig.color_offset(border));
    EXPECT_EQ(rig.transcript(), "{07}" + prompt(5) + "Invalid data, please retry!\n" + prompt(5));
    EXPECT_EQ(rig.byte(rig.color_offset(border)), 3);
}

// With 16 colours a stored 12 shows as 12 and a typed 2 is stored as 2. In 4-colour mode the same
// numbers would be converted, and the flag would be set back to 1.
TEST(ColorValuePrompt, SixteenColorModeNeitherReadsNorSetsTheConversionFlag) {
    ColorRig rig(color_driver(16), "2\n");
    rig.run.four_color_conversion = 0;
    rig.run.image.set_byte(rig.color_offset(border), 12);
    ask_color_value(rig.run, ColorRole::ordinary_value, "", border_label, rig.color_offset(border));
    EXPECT_EQ(rig.byte(rig.color_offset(border)), 2);
    EXPECT_EQ(rig.run.four_color_conversion, 0);
    EXPECT_EQ(rig.count(prompt(12)), 1u);
}

// One round trip in 4-colour mode: the byte before, the line typed, the number in the prompt and
// the byte afterwards.
struct FourColorCase {
    uint8_t stored;
    const char* answer;
    int shown;
    uint8_t expected;
};

class FourColorValue : public ::testing::TestWithParam<FourColorCase> {};

TEST_P(FourColorValue, ShowsTheIndexAndStoresTheFourColorForm) {
    const FourColorCase& c = GetParam();
    ColorRig rig(color_driver(4), c.answer);
    rig.run.image.set_byte(rig.color_offset(border), c.stored);
    const std::vector<uint8_t> table = rig.drawing_table();
    ask_color_value(rig.run, ColorRole::ordinary_value, "", border_label, rig.color_offset(border));
    EXPECT_EQ(rig.count(prompt(c.shown)), 1u);
    EXPECT_EQ(rig.byte(rig.color_offset(border)), c.expected);
    // An ordinary colour, even when changed, leaves the drawing table alone.
    EXPECT_EQ(rig.drawing_table(), table);
}

// Indexes 0, 1, 2 and 3 are stored as 0, 3, 12 and 15. A typed number is first reduced to its
// remainder by 4, so 5 becomes 1 and is stored as 3, and 99 becomes 3 and is stored as 15. The
// remainder keeps its sign: -5 gives -1, stored as 255, while -4 gives 0. Stored values outside
// the four forms, such as 7 and 200, are shown as they are.
INSTANTIATE_TEST_SUITE_P(
    OrdinaryColors, FourColorValue,
    ::testing::Values(FourColorCase{12, "", 2, 12}, FourColorCase{12, "2\n", 2, 12},
                      FourColorCase{0, "5\n", 0, 3}, FourColorCase{0, "7\n", 0, 15},
                      FourColorCase{15, "1\n", 3, 3}, FourColorCase{15, "99\n", 3, 15},
                      FourColorCase{3, "-1\n", 1, 255}, FourColorCase{3, "-5\n", 1, 255},
                      FourColorCase{3, "-4\n", 1, 0}, FourColorCase{7, "0\n", 7, 0},
                      FourColorCase{200, "\n", 200, 200}));

// Clearing the flag turns the conversion off for one prompt. The stored 3 then shows as 3, where a
// colour would show as 1, and the typed 3 is stored as 3 and not as 15. The prompt sets the flag
// again by itself.
TEST(ColorValuePrompt, FourColorPlainNumberShowsAndStoresAsTypedThenConvertsAgain) {
    ColorRig rig(color_driver(4), "3\n3\n");
    const size_t lines = rig.config_offset(2);
    rig.run.image.set_byte(lines, 3);
    rig.run.four_color_conversion = 0;
    ask_color_value(rig.run, ColorRole::ordinary_value, "", "Lines ", lines);
    EXPECT_EQ(rig.plain(), "Lines  [  3]:");
    EXPECT_EQ(rig.byte(lines), 3);
    EXPECT_EQ(rig.run.four_color_conversion, 1);

    // The next colour prompt is a colour again: 3 is the index of 15.
    ask_color_value(rig.run, ColorRole::ordinary_value, "", border_label, rig.color_offset(border));
    EXPECT_EQ(rig.byte(rig.color_offset(border)), 15);
}

// The flag has to come back even when nothing is stored, otherwise the next colour prompt would
// show and store a plain number.
TEST(ColorValuePrompt, FourColorPlainNumberSetsTheFlagEvenOnAnEmptyAnswer) {
    ColorRig rig(color_driver(4), "");
    rig.run.four_color_conversion = 0;
    ask_color_value(rig.run, ColorRole::ordinary_value, "", "Lines ", rig.config_offset(2));
    EXPECT_EQ(rig.run.four_color_conversion, 1);
}

struct NoRulesCase {
    const char* name;
    uint16_t colors_word;
    uint16_t signature;
};

class NoColorRules : public ::testing::TestWithParam<NoRulesCase> {};

// A background role has no effect under these drivers: the number goes into its one byte, with no
// copy to drawing entry 0 and no remapping. The flag stays 0, so it is not used up either. Both
// answers would give away a conversion, as 2 would be stored as 12 in 4-colour mode.
TEST_P(NoColorRules, StoresTheNumberAsEnteredAndTouchesNothingElse) {
    const NoRulesCase& c = GetParam();
    for (const char* answer : {"2\n", "-1\n"}) {
        ColorRig rig(color_driver(c.colors_word, c.signature), answer);
        const size_t target = rig.color_offset(graphics_background);
        rig.run.image.set_byte(target, 12);
        rig.run.four_color_conversion = 0;
        // Copied after the set-up above, so that the target is the one byte allowed to differ.
        std::vector<uint8_t> expected = rig.bytes();
        expected[target] = answer[0] == '2' ? 2 : 255;
        ask_color_value(rig.run, ColorRole::graphics_background, "", border_label, target);
        EXPECT_EQ(rig.count(prompt(12)), 1u);
        EXPECT_EQ(rig.bytes(), expected);
        EXPECT_EQ(rig.run.four_color_conversion, 0);
    }
}

// Here the whole colour word counts: 0x0104 and 0x0110 get no rules although their low bytes are 4
// and 16. With the signature 0x6160 even the plain words 4 and 16 get none.
INSTANTIATE_TEST_SUITE_P(Drivers, NoColorRules,
                         ::testing::Values(NoRulesCase{"colors_word_0x0104", 0x0104, 0x4032},
                                           NoRulesCase{"colors_word_0x0110", 0x0110, 0x4032},
                                           NoRulesCase{"colors_word_256", 256, 0x4032},
                                           NoRulesCase{"older_driver_4_colors", 4, 0x6160},
                                           NoRulesCase{"older_driver_16_colors", 16, 0x6160}),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-colour backgrounds.

TEST(SixteenColorBackground, Release10DrawingBackgroundSevenToZeroMovesZerosToSeven) {
    ColorRig rig(color_driver(16), "0\n");
    std::vector<uint8_t> expected = rig.drawing_table();
    expected[7] = expected[250] = expected[251] = 7;  // the defaults that are 0
    expected[0] = 0;
    ask_color_value(rig.run, ColorRole::drawing_background, "", "bg",
                    rig.run.image.drawing_entry(0));
    EXPECT_EQ(rig.drawing_table(), expected);
    // The answer was given for the drawing background, and the graphics background follows it.
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), 0);
}

// The typed number is compared with the entries as -1, before it is cut to a byte. Entry 100 holds
// 255, which is not -1, so it is not moved, although the new background is stored as 255 as well.
TEST(SixteenColorBackground, MinusOneIsNoMatchForAStored255) {
    ColorRig rig(color_driver(16), "-1\n");
    rig.set_entry(100, 255);
    std::vector<uint8_t> expected = rig.drawing_table();
    expected[0] = 255;
    ask_color_value(rig.run, ColorRole::graphics_background, "", "bg",
                    rig.color_offset(graphics_background));
    EXPECT_EQ(rig.drawing_table(), expected);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), 255);
}

// The colours that would match the new background take the old one, so the entries equal to 9
// become 7. Entry 0 then gets the 9, although the graphics background was the one asked for.
TEST(SixteenColorBackground, Release10GraphicsBackgroundGivesItsOldValueToTheNewOnes) {
    ColorRig rig(color_driver(16), "9\n");
    std::vector<uint8_t> expected = rig.drawing_table();
    for (int i = 1; i < 256; ++i) {
        if (expected[i] == 9) {
            expected[i] = 7;
        }
    }
    expected[0] = 9;
    ask_color_value(rig.run, ColorRole::graphics_background, "", "bg",
                    rig.color_offset(graphics_background));
    EXPECT_EQ(rig.entry(14), 7);  // default 9
    EXPECT_EQ(rig.drawing_table(), expected);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), 9);
}

struct Release9Case {
    const char* name;
    ColorRole role;
    const char* answer;
    // Kept as an int, since -3 has to pick its own row before it is cut down to the byte 253.
    int background;  // the number typed
};

class Release9Background : public ::testing::TestWithParam<Release9Case> {};

// In the Release 9 model a changed background rebuilds the whole table and does not just move the
// matching entries. The 99 in entry 30 therefore goes back to 14.
TEST_P(Release9Background, RebuildsTheTableAroundTheNewBackground) {
    const Release9Case& c = GetParam();
    ColorRig rig(color_driver(16), c.answer);
    build_release_9_table(rig.run.image, 7);
    rig.set_entry(30, 99);  // edited by hand, rebuilt all the same
    const size_t target = c.role == ColorRole::graphics_background
                              ? rig.color_offset(graphics_background)
                              : rig.run.image.drawing_entry(0);
    ask_color_value(rig.run, c.role, "", "bg", target);
    EXPECT_EQ(colors_1_to_255(rig.drawing_table()), colors_1_to_255(release_9_table(c.background)));
    const uint8_t stored = static_cast<uint8_t>(c.background & 0xFF);
    EXPECT_EQ(rig.entry(0), stored);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), stored);
}

// For 12, entries 12, 28 and so on become 15. For 15 the substitute is 15 itself, so the row looks
// unchanged. 20 and -3 match nothing in the row of 0 to 15.
INSTANTIATE_TEST_SUITE_P(
    Answers, Release9Background,
    ::testing::Values(
        Release9Case{"graphics_to_0", ColorRole::graphics_background, "0\n", 0},
        Release9Case{"drawing_to_15_keeps_15s", ColorRole::drawing_background, "15\n", 15},
        Release9Case{"drawing_to_12", ColorRole::drawing_background, "12\n", 12},
        Release9Case{"out_of_range_substitutes_nothing", ColorRole::graphics_background, "20\n",
                     20},
        Release9Case{"negative_substitutes_nothing", ColorRole::drawing_background, "-3\n", -3}),
    [](const auto& info) { return std::string(info.param.name); });

// The change runs from 0 to 7, so both places are affected: entry 16, which was 15 while 0 was the
// background, returns to 0, and entry 7 goes from 7 to 8.
TEST(SixteenColorBackground, Release9ToSevenPutsEightWhereSevenWouldBe) {
    ColorRig rig(color_driver(16), "7\n");
    build_release_9_table(rig.run.image, 0);
    rig.set_entry(0, 0);
    rig.run.image.set_byte(rig.color_offset(graphics_background), 0);
    ask_color_value(rig.run, ColorRole::graphics_background, "", "bg",
                    rig.color_offset(graphics_background));
    for (int i : {7, 23, 39, 247}) {
        EXPECT_EQ(rig.entry(i), 8) << i;
    }
    EXPECT_EQ(rig.entry(16), 0);
    EXPECT_EQ(rig.entry(0), 7);
}

// With 16 colours an unchanged answer ends the work early: the table is not rebuilt and the other
// background is not brought into line, even though it holds 5.
TEST(SixteenColorBackground, AnswerEqualToTheCurrentValueChangesNothing) {
    for (const ColorRole role : {ColorRole::drawing_background, ColorRole::graphics_background}) {
        ColorRig rig(color_driver(16), "7\n");
        build_release_9_table(rig.run.image, 3);  // would be rebuilt if the rule ran
        const size_t graphics = rig.color_offset(graphics_background);
        const size_t drawing = rig.run.image.drawing_entry(0);
        const bool graphics_role = role == ColorRole::graphics_background;
        const size_t target = graphics_role ? graphics : drawing;
        rig.run.image.set_byte(target, 7);
        rig.run.image.set_byte(graphics_role ? drawing : graphics, 5);  // and stays different
        const std::vector<uint8_t> before = rig.bytes();
        ask_color_value(rig.run, role, "", "bg", target);
        EXPECT_EQ(rig.bytes(), before) << graphics_role;
    }
}

// The role decides about the remapping, not the address. The target is the graphics background's
// own byte, yet neither the table nor its entry 0 changes.
TEST(SixteenColorBackground, AnOrdinaryValueNeverRemaps) {
    ColorRig rig(color_driver(16), "0\n");
    const std::vector<uint8_t> table = rig.drawing_table();
    ask_color_value(rig.run, ColorRole::ordinary_value, "", "bg",
                    rig.color_offset(graphics_background));
    EXPECT_EQ(rig.drawing_table(), table);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), 0);
}

// 4-colour backgrounds.

std::vector<uint8_t> four_color_defaults() {
    // Entry 0 is converted like the others, so a caller has to put the stored background there
    // before comparing.
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = four_color_value(default_drawing_colors[i]);
    }
    return table;
}

// Unlike in 16-colour mode, an unchanged answer still does some work here. The typed 3 is stored
// as 15, which is the present background, so there is no rebuild, but the entries equal to 15
// become 0 and entry 0 is brought up to 15.
TEST(FourColorBackground, SameIndexKeepsTheTableButMovesColorsOffTheBackground) {
    ColorRig rig(color_driver(4), "3\n");
    ASSERT_EQ(rig.byte(rig.color_offset(graphics_background)), 15);
    rig.set_entry(5, 12);  // edited by hand: kept, since nothing is rebuilt
    rig.set_entry(0, 3);   // the backgrounds differ before the answer
    std::vector<uint8_t> expected = rig.drawing_table();
    for (int i = 1; i < 256; ++i) {
        if (expected[i] == 15) {
            expected[i] = 0;
        }
    }
    expected[0] = 15;
    ask_color_value(rig.run, ColorRole::graphics_background, "", "bg",
                    rig.color_offset(graphics_background));
    EXPECT_EQ(rig.count("bg [  3]:"), 1u);
    EXPECT_EQ(rig.entry(5), 12);
    EXPECT_EQ(rig.entry(9), 0);  // default 15
    EXPECT_EQ(rig.drawing_table(), expected);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), 15);
}

struct FourBackgroundCase {
    const char* name;
    ColorRole role;
    const char* answer;
    int value;        // the background stored, as a number
    int replaced;     // entries of this value are moved off the background ...
    int replacement;  // ... to this one; -1 when nothing is replaced
};

class FourColorBackgroundChange : public ::testing::TestWithParam<FourBackgroundCase> {};

// A changed background starts from the defaults in their 4-colour form and only then moves the
// entries that match it. The loop follows the same order, and the edited 12 in entry 5 does not
// survive unless the default gives it.
TEST_P(FourColorBackgroundChange, RebuildsFromTheDefaultsInFourColors) {
    const FourBackgroundCase& c = GetParam();
    ColorRig rig(color_driver(4), c.answer);
    rig.set_entry(5, 12);  // edited by hand: the rebuild replaces it
    const size_t target = c.role == ColorRole::graphics_background
                              ? rig.color_offset(graphics_background)
                              : rig.run.image.drawing_entry(0);
    std::vector<uint8_t> expected = four_color_defaults();
    for (int i = 1; i < 256; ++i) {
        if (c.replacement >= 0 && expected[i] == c.replaced) {
            expected[i] = static_cast<uint8_t>(c.replacement);
        }
    }
    expected[0] = static_cast<uint8_t>(c.value & 0xFF);
    ask_color_value(rig.run, c.role, "", "bg", target);
    EXPECT_EQ(rig.drawing_table(), expected);
    EXPECT_EQ(rig.byte(rig.color_offset(graphics_background)), expected[0]);
}

// The answer 6 leaves the remainder 2, stored as 12, and the entries equal to 12 become 0. A
// background of 0 cannot use 0 as its substitute, so it takes 15. The answer -2 is stored as 254
// but matches no entry.
INSTANTIATE_TEST_SUITE_P(
    Answers, FourColorBackgroundChange,
    ::testing::Values(
        FourBackgroundCase{"graphics_to_0", ColorRole::graphics_background, "0\n", 0, 0, 15},
        FourBackgroundCase{"graphics_to_1", ColorRole::graphics_background, "1\n", 3, 3, 0},
        FourBackgroundCase{"drawing_6_is_index_2", ColorRole::drawing_background, "6\n", 12, 12, 0},
        FourBackgroundCase{"drawing_negative", ColorRole::drawing_background, "-2\n", -2, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks fixed results, without going through four_color_value as the expected table above does.
// Default 4 leaves the remainder 0, so entry 4 ends up at 15 just like entry 7, whose default is
// 0.
TEST(FourColorBackground, ZeroBackgroundTurnsTheBlackDefaultsWhite) {
    ColorRig rig(color_driver(4), "0\n");
    ask_color_value(rig.run, ColorRole::drawing_background, "", "bg",
                    rig.run.image.drawing_entry(0));
    // Defaults 1, 2, 3, 4 and 0 in the 4-colour form 3, 12, 15, 0, 0; the zeros become 15.
    EXPECT_EQ(rig.entry(1), 3);
    EXPECT_EQ(rig.entry(2), 12);
    EXPECT_EQ(rig.entry(3), 15);
    EXPECT_EQ(rig.entry(4), 15);
    EXPECT_EQ(rig.entry(7), 15);
    EXPECT_EQ(rig.entry(0), 0);
}

// A background change rewrites the drawing table (entries 0 to 255) and the other background,
// nothing else: the colour block's two bytes after the table hold what a table entry would be
// matched or rebuilt as, and keep it.
TEST(BackgroundChange, TouchesNoByteBeyondTheDrawingTable) {
    const struct {
        const char* name;
        uint16_t colors;
        bool release_9;
        ColorRole role;
        const char* answer;
        // Put into both bytes behind the table, and chosen so that a loop running too far would
        // change it. In the third case, for example, the new background is stored as 3, and a 3
        // found there would be moved to 0.
        uint8_t past_table;
    } cases[] = {
        {"release_10", 16, false, ColorRole::graphics_background, "9\n", 9},  // would take 7
        {"release_9", 16, true, ColorRole::drawing_background, "9\n", 0x55},  // rebuilt as 0
        {"four_colors_moved_off", 4, false, ColorRole::graphics_background, "1\n", 3},
        {"four_colors_rebuilt", 4, false, ColorRole::drawing_background, "2\n", 0x55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverSettings settings = color_driver(c.colors);
        // The table starts at byte 18 of the colour block and has 256 entries, so bytes 274 and
        // 275 come directly after it.
        settings.colors[274] = settings.colors[275] = c.past_table;
        if (c.release_9) {
            // Entries 252 and 253 now differ, which the model test takes as Release 9. The rest of
            // the table can stay as it is, since the rule rebuilds it.
            settings.colors[18 + 253] = static_cast<uint8_t>(settings.colors[18 + 252] + 1);
        }
        ColorRig rig(settings, c.answer);
        const DriverImage& image = rig.run.image;
        const std::vector<uint8_t> before = rig.bytes();
        const size_t target = c.role == ColorRole::graphics_background
                                  ? rig.color_offset(graphics_background)
                                  : image.drawing_entry(0);
        ask_color_value(rig.run, c.role, "", "bg", target);
        const std::vector<uint8_t> after = rig.bytes();
        ASSERT_EQ(after.size(), before.size());
        // Makes sure that the table did change, since the loop below would also pass if the prompt
        // had done nothing.
        EXPECT_NE(
            rig.drawing_table(),
            std::vector<uint8_t>(before.begin() + static_cast<long>(image.drawing_entry(0)),
                                 before.begin() + static_cast<long>(image.drawing_entry(256))));
        for (size_t at = 0; at < after.size(); ++at) {
            const bool table = at >= image.drawing_entry(0) && at < image.drawing_entry(256);
            // Both roles write the graphics background, so that byte is left out along with the
            // table.
            if (!table && at != rig.color_offset(graphics_background)) {
                EXPECT_EQ(after[at], before[at]) << "colour block +" << at - image.colors_ptr;
            }
        }
    }
}

// Table builders and the model test.

TEST(Release9Table, SubstitutesTheBackgroundAndLeavesEntry0) {
    struct Case {
        int16_t b;
        std::vector<int> substituted;  // entries that do not hold i mod 16
        uint8_t substitute;
    };
    // The background is compared as a whole number. 16 is not reduced to 0 and 255 is not taken as
    // -1, so neither they nor -1 replace anything. With 12, entry 28 holds 15 because 28 mod 16 is
    // 12.
    const Case cases[] = {
        {7, {7, 23, 39, 55, 247}, 8},
        {0, {16, 32, 240}, 15},
        {15, {15, 31, 255}, 15},
        {12, {12, 28, 252}, 15},
        {-1, {}, 0},
        {16, {}, 0},
        {255, {}, 0},
    };
    for (const Case& c : cases) {
        ColorRig rig(color_driver(16));
        rig.set_entry(0, 42);
        build_release_9_table(rig.run.image, c.b);
        EXPECT_EQ(rig.entry(0), 42);
        for (int i = 1; i < 256; ++i) {
            const int expected = i % 16 == c.b ? c.substitute : i % 16;
            ASSERT_EQ(rig.entry(i), expected) << "b " << c.b << " entry " << i;
        }
        // Repeats some entries from a written list, so that the formula in the loop above is not
        // the only source of the expected values.
        for (int i : c.substituted) {
            EXPECT_EQ(rig.entry(i), c.substitute) << "b " << c.b << " entry " << i;
        }
        EXPECT_FALSE(is_release_10_model(rig.run.image)) << c.b;
    }
}

// A built Release 9 table has 12 and 13 in these two entries. Setting entry 253 to 12 makes them
// equal, and the whole table then counts as Release 10 although the other entries are unchanged.
// An edit of either entry can thus change which background rule applies.
TEST(ColorModel, TestedOnEntries252And253Only) {
    ColorRig rig(color_driver(16));
    EXPECT_TRUE(is_release_10_model(rig.run.image));
    rig.set_entry(253, 9);
    EXPECT_FALSE(is_release_10_model(rig.run.image));
    build_release_9_table(rig.run.image, 7);
    rig.set_entry(253, 12);
    EXPECT_TRUE(is_release_10_model(rig.run.image));
}

// Just 3, 12 and 15 are translated, and other bytes pass through. A stored 1 and a stored 3
// therefore both show as 1, so the shown index does not tell the stored byte.
TEST(FourColorIndex, ShowsStorageFormsAsIndexes) {
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {3, 1}, {12, 2},    {15, 3},
                                                 {1, 1}, {7, 7}, {255, 255}, {2, 2}};
    for (const auto& [stored, shown] : cases) {
        // The cast makes a failure print the number, where a uint8_t would be printed as a
        // character.
        EXPECT_EQ(four_color_index(stored), shown) << int(stored);
    }
}

}  // namespace
}  // namespace kormix
