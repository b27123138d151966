/*
 * Feeds typed answers to the AutoShade editing step on a synthesised driver and checks the screen
 * text, the driver bytes and the input left over. Each case builds a StepFixture from driver
 * settings and an answer string, runs edit_autoshade_resolution on its run, then compares blocks
 * found through the image's own pointers with rows of mode_table_256. Menu numbers count from 1
 * and table rows from 0, so answer 2 must copy row index 1. Two tests run edit_resolution first,
 * because both steps share one run, with its input and its selection.
 */
#include "modes/autoshade_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "modes/mode_tables.h"
#include "modes/resolution_editor.h"
#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::block_bytes;
using testing::StepFixture;

// Turns a table row into the vector type block_bytes returns, so that one comparison covers length
// and contents.
std::vector<uint8_t> bytes_of(const ModeRow256& row) {
    return {row.begin(), row.end()};
}

// The sample driver with 800 x 600 at 16 colours and 640 x 480 for rendering, so the two
// records tell apart on the screen.
DriverSettings two_distinct_records(uint8_t autoshade_select) {
    DriverSettings settings;
    std::copy(mode_table_16[4].begin(), mode_table_16[4].end(), settings.resolution.begin());
    settings.autoshade = mode_table_256[2];
    settings.autoshade_select = autoshade_select;
    return settings;
}

// The mode line brings its own leading space. The menu and the memory driver refusal both follow
// this same opening, so their tests share it.
std::string screen_up_to_the_mode_line(const char* mode_line) {
    return std::string(
               "{07} \n"
               "{09}      AutoShade 256 Color Rendering Display Resolution\n"
               "{07} \n"
               "Current AutoShade Resolution is:\n"
               " \n"
               "            0. ") +
           mode_line + "\n \n";
}

TEST(EditAutoshadeResolution, ShowsTheMenuAndCopiesTheChosenRow) {
    StepFixture bench{DriverSettings{}, "2\nnext\n"};
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_autoshade_resolution(bench.run);
    EXPECT_EQ(bench.transcript(), screen_up_to_the_mode_line(" 320 x 200 by 256 colors") +
                                      "Available Resolutions are:\n"
                                      "\n"
                                      "            1.  320 x 200 by 256 colors\n"
                                      "            2.  640 x 400 by 256 colors\n"
                                      " \n"
                                      "Enter selection [ 0]:\n");
    const DriverImage& image = bench.run.image;
    EXPECT_EQ(block_bytes(image, image.autoshade_ptr, 12), bytes_of(mode_table_256[1]));
    const std::vector<uint8_t> after = bench.image_bytes();
    for (size_t i = 0; i < after.size(); ++i) {
        // The subtraction is unsigned, so an offset below the record wraps to a huge number and is
        // checked too. With the record at 100, offsets 100 to 111 give 0 to 11 and are skipped,
        // while 99 and 112 are compared.
        if (i - image.autoshade_ptr >= 12) {
            EXPECT_EQ(after[i], before[i]) << "offset " << i;
        }
    }
    // The step must take exactly one line, leaving the following answer for whatever asks next.
    EXPECT_EQ(bench.next_line(), "next");
}

// The values 2 and 255 show that the choice rests on equality with 1, not on being nonzero.
TEST(EditAutoshadeResolution, OnlySelectOneShowsTheAutoshadeRecord) {
    const struct {
        uint8_t select;
        const char* mode_line;
    } cases[] = {
        {1, " 640 x 480 by 256 colors (Requires 512K display RAM)"},
        {0, " 800 x 600 by  16 colors"},
        {2, " 800 x 600 by  16 colors"},
        {255, " 800 x 600 by  16 colors"},
    };
    for (const auto& c : cases) {
        StepFixture bench{two_distinct_records(c.select), "4\n"};
        const DriverImage& image = bench.run.image;
        const std::vector<uint8_t> resolution_before = block_bytes(image, image.resolution_ptr, 14);
        edit_autoshade_resolution(bench.run);
        // Only the opening is compared, since it alone depends on the select byte.
        EXPECT_EQ(bench.transcript().substr(0, screen_up_to_the_mode_line(c.mode_line).size()),
                  screen_up_to_the_mode_line(c.mode_line))
            << "autoshade_select " << int{c.select};
        // Whichever record was shown, the choice goes to the AutoShade record.
        EXPECT_EQ(block_bytes(image, image.autoshade_ptr, 12), bytes_of(mode_table_256[3]));
        EXPECT_EQ(block_bytes(image, image.resolution_ptr, 14), resolution_before);
        EXPECT_EQ(image.byte(image.vector_ptr + 1), c.select);
    }
}

// With no earlier menu in the run the number kept for an unreadable answer is 0, so "x" changes
// nothing here, just like an empty line or a number out of range.
TEST(EditAutoshadeResolution, AcceptsRowsOneToFive) {
    const struct {
        const char* answer;
        int row;  // 0: the record stays as it was
    } cases[] = {{"1\n", 1}, {"2\n", 2}, {"3\n", 3}, {"4\n", 4},  {"5\n", 5},  {" 5\n", 5},
                 {"\n", 0},  {"0\n", 0}, {"6\n", 0}, {"-1\n", 0}, {"99\n", 0}, {"x\n", 0}};
    for (const auto& c : cases) {
        StepFixture bench{two_distinct_records(1), c.answer};
        const std::vector<uint8_t> before = bench.image_bytes();
        edit_autoshade_resolution(bench.run);
        const DriverImage& image = bench.run.image;
        if (c.row == 0) {
            EXPECT_EQ(bench.image_bytes(), before) << "answer " << c.answer;
        } else {
            EXPECT_EQ(block_bytes(image, image.autoshade_ptr, 12),
                      bytes_of(mode_table_256[c.row - 1]))
                << "answer " << c.answer;
        }
    }
}

TEST(EditAutoshadeResolution, OlderDriverShowsNothingAndReadsNothing) {
    DriverSettings settings;
    settings.signature = 0x6160;
    StepFixture bench{settings, "2\n"};
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_autoshade_resolution(bench.run);
    EXPECT_EQ(bench.transcript(), "");
    EXPECT_EQ(bench.image_bytes(), before);
    // The answer is still waiting, so the step left before asking for input.
    EXPECT_EQ(bench.next_line(), "2");
}

TEST(EditAutoshadeResolution, ActiveMemoryDriverRefusesAfterOneKey) {
    StepFixture bench{DriverSettings{}, "2\n3\n"};
    bench.run.memory_driver_active = true;
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_autoshade_resolution(bench.run);
    // The current resolution is still shown before the refusal. After the key, the carriage return
    // and 31 spaces blank out the 28-character prompt.
    EXPECT_EQ(bench.transcript(), screen_up_to_the_mode_line(" 320 x 200 by 256 colors") +
                                      "{0F}Memory driver active, resolution cannot be changed.\n"
                                      "{07} \n"
                                      "Press any key to continue...\r" +
                                      std::string(31, ' '));
    EXPECT_EQ(bench.image_bytes(), before);
    // One key takes just the "2"; the rest of its line reads as empty, and "3" follows untouched.
    EXPECT_EQ(bench.next_line(), "");
    EXPECT_EQ(bench.next_line(), "3");
}

// In the run both editors refuse in turn, each taking one key of its own.
TEST(EditAutoshadeResolution, BothRefusalsTakeOneKeyEach) {
    // The first refusal takes "4" and the second "5". Neither key may count as a menu choice, so
    // selection stays 0.
    StepFixture bench{DriverSettings{}, "45\n3\n"};
    bench.run.memory_driver_active = true;
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_resolution(bench.run);
    edit_autoshade_resolution(bench.run);
    EXPECT_EQ(bench.image_bytes(), before);
    EXPECT_EQ(bench.run.selection, 0);
    EXPECT_EQ(bench.next_line(), "");
    EXPECT_EQ(bench.next_line(), "3");
}

// Both menus in a row, as the run asks them: an unreadable answer to the second keeps the first
// one's number, and that number is a row of the 256-colour table if it lies from 1 to 5.
TEST(EditAutoshadeResolution, UnreadableAnswerTakesTheResolutionMenusNumber) {
    // An empty line reads as 0 and replaces the earlier number, whereas a line of spaces is
    // unreadable and keeps it: after 4, the first copies nothing and the second copies row 4.
    const struct {
        const char* answers;
        int row;  // row of mode_table_256 copied; 0: none
    } cases[] = {
        {"4\nx\n", 4}, {"4\n   \n", 4}, {"2\n+\n", 2}, {"4\n\n", 0},
        {"7\nx\n", 0}, {"6\nx\n", 0},   {"4\n3\n", 3}, {"-1\nx\n", 0},
    };
    for (const auto& c : cases) {
        StepFixture bench{DriverSettings{}, c.answers};
        // Taken before the first editor runs, so a case with no row also proves that
        // edit_resolution leaves the AutoShade record alone.
        const std::vector<uint8_t> autoshade_before =
            block_bytes(bench.run.image, bench.run.image.autoshade_ptr, 12);
        edit_resolution(bench.run);
        edit_autoshade_resolution(bench.run);
        const DriverImage& image = bench.run.image;
        EXPECT_EQ(block_bytes(image, image.autoshade_ptr, 12),
                  c.row == 0 ? autoshade_before : bytes_of(mode_table_256[c.row - 1]))
            << "answers " << c.answers;
    }
}

}  // namespace
}  // namespace kormix
