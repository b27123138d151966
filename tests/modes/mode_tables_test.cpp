/*
 * Pins the constant tables that the resolution menus copy from, mostly by rules that tie their
 * values together instead of by a second copy of the bytes. Rows are numbered from 1 as in the
 * menu, so row r is element r - 1, and their words are read low byte first.
 */
#include "modes/mode_tables.h"

#include <gtest/gtest.h>

namespace kormix {
namespace {

uint16_t word_at(const uint8_t* row, size_t offset) {
    return static_cast<uint16_t>(row[offset] | (row[offset + 1] << 8));
}

TEST(DefaultDrawingColors, FollowTheirGroupStructure) {
    const uint8_t first_ten[10] = {7, 1, 2, 3, 4, 5, 6, 0, 8, 15};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(default_drawing_colors[k], first_ten[k]) << "entry " << k;
    }
    // Ten entries from 10 to 249 share one hue a: four of a, four of its bright a + 8, two grey.
    struct Hue {
        int first_group, last_group, a;
    };
    // These ranges hold 3 + 3 + 5 + 3 + 5 + 3 + 2 = 24 groups. Their 240 entries, the first ten
    // and the last six make up all 256, so no entry goes unchecked.
    const Hue hues[] = {{10, 30, 1},   {40, 60, 2},   {70, 110, 3}, {120, 140, 4},
                        {150, 190, 5}, {200, 220, 6}, {230, 240, 1}};
    int groups = 0;
    for (const Hue& hue : hues) {
        for (int start = hue.first_group; start <= hue.last_group; start += 10, ++groups) {
            for (int i = 0; i < 10; ++i) {
                // For hue 1 at start 10, entries 10 to 13 are 1, 14 to 17 are 9, and 18 and 19 are
                // 8.
                const int expected = i < 4 ? hue.a : i < 8 ? hue.a + 8 : 8;
                EXPECT_EQ(default_drawing_colors[start + i], expected) << "entry " << start + i;
            }
        }
    }
    EXPECT_EQ(groups, 24);
    const uint8_t last_six[6] = {0, 0, 8, 8, 15, 15};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(default_drawing_colors[250 + k], last_six[k]) << "entry " << 250 + k;
    }
}

TEST(ModeTable16, WordAtEightOfTheListedRowsIsTheirPlaneSize) {
    for (int r = 1; r <= 5; ++r) {
        const uint8_t* row = mode_table_16[r - 1].data();
        const unsigned width = word_at(row, 0);
        const unsigned height = word_at(row, 2);
        // One bit per pixel, with one line more than the height: 640 x 480 gives 481 * 640 / 8 =
        // 38480.
        EXPECT_EQ(word_at(row, 8), (height + 1) * width / 8) << "row " << r;
    }
    // Rows 6 and 7 are 1024 x 768, where the same sum gives 98432, too large for a word; both hold
    // 0x8000 instead.
    EXPECT_EQ(word_at(mode_table_16[5].data(), 8), 0x8000);
    EXPECT_EQ(word_at(mode_table_16[6].data(), 8), 0x8000);
}

TEST(ModeTables, ColorsAndModeSetWords) {
    for (int r = 1; r <= 7; ++r) {
        const uint8_t* row = mode_table_16[r - 1].data();
        EXPECT_EQ(word_at(row, 4), 0x6F05) << "row " << r;
        EXPECT_EQ(word_at(row, 10), r == 6 ? 4 : 16) << "row " << r;
    }
    for (int r = 1; r <= 5; ++r) {
        const uint8_t* row = mode_table_256[r - 1].data();
        EXPECT_EQ(word_at(row, 4), r == 1 ? 0x0013 : 0x6F05) << "row " << r;
        EXPECT_EQ(word_at(row, 8), 0) << "row " << r;
        EXPECT_EQ(word_at(row, 10), 256) << "row " << r;
    }
}

TEST(FourColorValue, OnlyTheTwoLowBitsCount) {
    const struct {
        uint8_t v, expected;
    } cases[] = {{0, 0}, {1, 3},   {2, 12},  {3, 15},  {7, 15},
                 {9, 3}, {14, 12}, {15, 15}, {252, 0}, {255, 15}};
    // Bit 0 contributes 3 and bit 1 contributes 12. So 14, binary 1110, gives 12, and 252, whose
    // two low bits are clear, gives 0.
    for (const auto& c : cases) {
        EXPECT_EQ(four_color_value(c.v), c.expected) << "value " << int{c.v};
    }
}

}  // namespace
}  // namespace kormix
