/*
 * Drives the 16-colour resolution menu with typed answers and checks its screen, the record it
 * copies into the driver image and the colour re-map that may follow. Images are compared byte by
 * byte before and after, so a stray write fails a test as surely as a missing one. The two re-maps
 * are also called directly, on colour blocks filled with recognisable values. Their shared rule is
 * that no drawing colour from entry 1 to 255 may end up equal to the drawing background in entry
 * 0.
 */
#include "modes/resolution_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "modes/mode_line.h"
#include "modes/mode_tables.h"
#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::block_bytes;
using testing::StepFixture;

// Printed after the carriage return to wipe the key prompt; the prompt has 28 characters, so 31
// blanks cover it.
const std::string blanks_31(31, ' ');

std::vector<uint8_t> bytes_of(const ModeRow16& row) {
    return {row.begin(), row.end()};
}

// The row fills the first 14 bytes and the last two stay zero. The colours word at offset 10 is
// then replaced, low byte first, which allows records that no table row has.
std::array<uint8_t, 16> record_from(const ModeRow16& row, uint16_t colors) {
    std::array<uint8_t, 16> record{};
    std::copy(row.begin(), row.end(), record.begin());
    record[10] = static_cast<uint8_t>(colors & 0xFF);
    record[11] = static_cast<uint8_t>(colors >> 8);
    return record;
}

// Offsets of the image whose byte differs between two images.
std::set<size_t> changed_offsets(const std::vector<uint8_t>& before,
                                 const std::vector<uint8_t>& after) {
    std::set<size_t> changed;
    // Both images must have the same length, since the loop is bounded by the first one only.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed.insert(i);
        }
    }
    return changed;
}

// The menu lists five rows, although 6 and 7 are accepted as answers too. The typed answer itself
// is not part of the transcript.
const char* const sample_screen =
    "\n{09}                   Resolution Data\n"
    "{07} \n"
    "Current Resolution is:\n"
    " \n"
    "            0.  640 x 480 by  16 colors\n"
    "\n"
    "Available Resolutions are:\n"
    "\n"
    "            1.  640 x 480 by 16 colors\n"
    "            2.  752 x 410 by 16 colors\n"
    "            3.  640 x 350 by 16 colors\n"
    "            4.  720 x 540 by 16 colors\n"
    "            5.  800 x 600 by 16 colors\n"
    "\n"
    "Enter selection [ 0]:\n";

TEST(EditResolution, ShowsTheMenuAndCopiesTheChosenRowOnly) {
    StepFixture bench{DriverSettings{}, "5\nnext\n"};
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_resolution(bench.run);
    EXPECT_EQ(bench.transcript(), sample_screen);
    const DriverImage& image = bench.run.image;
    EXPECT_EQ(block_bytes(image, image.resolution_ptr, 14), bytes_of(mode_table_16[4]));
    for (size_t offset : changed_offsets(before, bench.image_bytes())) {
        // The subtraction is unsigned, so an offset below the record wraps to a huge number and
        // fails as well; one comparison checks both ends.
        EXPECT_LT(offset - image.resolution_ptr, 14u) << "offset " << offset;
    }
    EXPECT_EQ(bench.run.selection, 5);
    // The menu must take exactly one line of input and leave the following one to the next step.
    EXPECT_EQ(bench.next_line(), "next");
}

// The sample driver already holds row 1, so the copy writes the same bytes, and 16 colours before
// and after call for no re-map.
TEST(EditResolution, ChoosingTheCurrentRowChangesNothing) {
    StepFixture bench{DriverSettings{}, "1\n"};
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_resolution(bench.run);
    EXPECT_EQ(bench.image_bytes(), before);
}

// The listed rows' own mode lines say what their menu lines say, only in the mode line's columns.
TEST(EditResolution, MenuLinesAgreeWithTheRowsTheyCopy) {
    StepFixture menu{DriverSettings{}};
    edit_resolution(menu.run);
    std::istringstream lines(menu.transcript());
    std::vector<std::string> menu_lines;
    for (std::string line; std::getline(lines, line);) {
        // Keeps the numbered choices and drops the current mode, whose number is 0. Reading
        // line[13] is within bounds because it happens only once line[12] has proved to be a
        // character of the line.
        if (line.rfind("            ", 0) == 0 && line[12] >= '1' && line[13] == '.') {
            menu_lines.push_back(line);
        }
    }
    ASSERT_EQ(menu_lines.size(), 5u);
    for (int r = 1; r <= 5; ++r) {
        DriverSettings settings;
        std::copy(mode_table_16[r - 1].begin(), mode_table_16[r - 1].end(),
                  settings.resolution.begin());
        StepFixture bench{settings};
        print_mode_line(bench.run, static_cast<int16_t>(r), bench.run.image.resolution_ptr);
        std::string expected = menu_lines[r - 1];
        // The menu prints the colours unpadded while the mode line pads them to three columns, so
        // one blank is added before comparing.
        expected.replace(expected.find("by 16"), 5, "by  16");
        EXPECT_EQ(bench.transcript(), "{07}" + expected + "\n") << "row " << r;
    }
}

TEST(EditResolution, OlderDriverGetsTheHeadingOnly) {
    DriverSettings settings;
    // With this signature the step stops after its heading. It must not read an answer either, so
    // the 6 is still waiting at the end.
    settings.signature = 0x6160;
    StepFixture bench{settings, "6\n"};
    const std::vector<uint8_t> before = bench.image_bytes();
    edit_resolution(bench.run);
    EXPECT_EQ(bench.transcript(), "\n{09}                   Resolution Data\n{07} \n");
    EXPECT_EQ(bench.image_bytes(), before);
    EXPECT_EQ(bench.next_line(), "6");
}

TEST(EditResolution, ActiveMemoryDriverRefusesAfterOneKey) {
    const struct {
        const char* answers;
        const char* left;
    } cases[] = {{"6rest\n", "rest"}, {"\n6\n", "6"}, {"", ""}};
    for (const auto& c : cases) {
        StepFixture bench{DriverSettings{}, c.answers};
        bench.run.memory_driver_active = true;
        const std::vector<uint8_t> before = bench.image_bytes();
        edit_resolution(bench.run);
        EXPECT_EQ(bench.transcript(),
                  "\n{09}                   Resolution Data\n"
                  "{07} \n"
                  "Current Resolution is:\n"
                  " \n"
                  "            0.  640 x 480 by  16 colors\n"
                  "\n"
                  "{0F}Memory driver active, resolution cannot be changed.\n"
                  "{07} \n"
                  "Press any key to continue...\r" +
                      blanks_31);
        EXPECT_EQ(bench.image_bytes(), before);
        EXPECT_EQ(bench.run.selection, 0);
        EXPECT_EQ(bench.next_line(), c.left) << "answers " << c.answers;
    }
}

// Which re-map follows the copy, judged by the palette each one writes.
enum class Remap { none, to_4, to_16 };

// Only the low byte of the colours word counts, so 0x0110 behaves as 16 and 0x1004 as 4. A byte
// that rises brings the sixteen-colour re-map, even from 3 to 4. A fall to 4 brings the
// four-colour one, while an equal byte or a fall to 16, as from 32, brings none.
TEST(EditResolution, RemapFollowsTheChangeOfTheColorsByte) {
    const struct {
        uint16_t colors_before;
        const char* by_row;  // rows 1 to 7: '-' no re-map, '4' to four colours, 'G' to sixteen
    } cases[] = {
        {16, "-----4-"},     {4, "GGGGG-G"},      {0x0100, "GGGGGGG"}, {0, "GGGGGGG"},
        {3, "GGGGGGG"},      {5, "GGGGG4G"},      {32, "-----4-"},     {255, "-----4-"},
        {0x0110, "-----4-"}, {0x1004, "GGGGG-G"},
    };
    std::array<uint8_t, 16> marked_palette{};
    // Neither default palette consists of this filler, so a palette still full of 0xEE proves that
    // no re-map ran.
    marked_palette.fill(0xEE);
    for (const auto& c : cases) {
        for (int row = 1; row <= 7; ++row) {
            DriverSettings settings;
            // Before the prompt: row 1 (row 6 for four colours) with the colours word under test.
            settings.resolution =
                record_from(mode_table_16[c.colors_before == 4 ? 5 : 0], c.colors_before);
            settings.palette = marked_palette;
            StepFixture bench{settings, std::to_string(row) + "\n"};
            edit_resolution(bench.run);
            const DriverImage& image = bench.run.image;
            // The row is copied whole in each case, whether or not a re-map follows.
            EXPECT_EQ(block_bytes(image, image.resolution_ptr, 14),
                      bytes_of(mode_table_16[row - 1]));
            const std::vector<uint8_t> palette = block_bytes(image, image.palette_ptr, 16);
            Remap ran = Remap::none;
            if (palette ==
                std::vector<uint8_t>(default_palette_4.begin(), default_palette_4.end())) {
                ran = Remap::to_4;
            } else if (palette ==
                       std::vector<uint8_t>(default_palette_16.begin(), default_palette_16.end())) {
                ran = Remap::to_16;
            } else {
                EXPECT_EQ(palette, std::vector<uint8_t>(16, 0xEE));
            }
            const char want = c.by_row[row - 1];
            const Remap expected = want == '4'   ? Remap::to_4
                                   : want == 'G' ? Remap::to_16
                                                 : Remap::none;
            EXPECT_EQ(ran, expected) << "colours word " << c.colors_before << ", row " << row;
        }
    }
}

TEST(EditResolution, AnswersOutsideTheRowsChangeNothing) {
    const char* const answers[] = {"\n", "0\n", "-1\n", "8\n", "99\n", "x\n", "   \n", "-7\n"};
    for (const char* answer : answers) {
        // Starting from row 1 alone would hide a mistaken copy of row 1. From row 6 such a copy
        // would show, and so would a re-map to sixteen colours.
        for (int from_row : {1, 6}) {
            DriverSettings settings;
            std::copy(mode_table_16[from_row - 1].begin(), mode_table_16[from_row - 1].end(),
                      settings.resolution.begin());
            StepFixture bench{settings, answer};
            const std::vector<uint8_t> before = bench.image_bytes();
            edit_resolution(bench.run);
            EXPECT_EQ(bench.image_bytes(), before)
                << "answer " << answer << " from row " << from_row;
        }
    }
}

// A colour block whose every byte says where it came from.
DriverSettings distinctive_colors(uint8_t graphics_background, uint8_t drawing_background) {
    DriverSettings settings;
    for (size_t i = 0; i < 16; ++i) {
        settings.colors[i] = static_cast<uint8_t>(i);
    }
    settings.colors[16] = graphics_background;
    settings.colors[17] = 0xC3;
    for (size_t k = 1; k < 256; ++k) {
        // 37 is odd, so the 255 values are all different modulo 256: entry 1 gets 48, and entry 7
        // gets 270 - 256 = 14. An entry that was left alone or moved can thus be recognised.
        settings.colors[18 + k] = static_cast<uint8_t>(k * 37 + 11);
    }
    // Drawing entry n lies at offset 18 + n, so the background is entry 0. The loop above starts
    // at 1 to leave this place free.
    settings.colors[18] = drawing_background;
    // These two bytes follow entry 255, which lies at offset 273, and belong to no re-map.
    settings.colors[274] = 0x5A;
    settings.colors[275] = 0x6B;
    settings.cursor_colors = {5, 10, 7, 200};
    for (size_t i = 0; i < 16; ++i) {
        settings.palette[i] = static_cast<uint8_t>(0xE0 + i);
    }
    return settings;
}

// Only the colour bytes a re-map owns may change: ColorBlock +0 to +16 and +18 to +273, the
// cursor colours and the palette.
void expect_only_color_bytes_changed(const StepFixture& bench, const std::vector<uint8_t>& before) {
    const DriverImage& image = bench.run.image;
    for (size_t offset : changed_offsets(before, bench.image_bytes())) {
        // Unsigned again: an offset in front of a block wraps to a huge value and falls outside
        // each range. Offset 17, between the graphics background and the drawing entries, is
        // deliberately not owned.
        const size_t in_colors = offset - image.colors_ptr;
        const bool owned = (in_colors <= 16) || (in_colors >= 18 && in_colors <= 273) ||
                           (offset - image.cursor_colors_ptr < 4) ||
                           (offset - image.palette_ptr < 16);
        EXPECT_TRUE(owned) << "offset " << offset;
    }
}

void expect_drawing_colors_apart_from_background(const DriverImage& image) {
    for (int n = 1; n < 256; ++n) {
        EXPECT_NE(image.byte(image.drawing_entry(n)), image.byte(image.drawing_entry(0)))
            << "entry " << n;
    }
}

// The old drawing background is converted by its two low bits, while entries 1 to 255 restart from
// the converted defaults. A default that meets the new background is replaced by 0, or by 15 if
// the background is 0. With background 13, the new one is 3; entry 1 has default 1, which also
// converts to 3, so it becomes 0.
TEST(RemapTo4Colors, ConvertsScreenAndCursorAndResetsDrawingColors) {
    const struct {
        uint8_t drawing_background;
        uint8_t background_after;
        uint8_t replacement;  // for a default whose four-colour value meets the background
        std::vector<std::pair<int, uint8_t>> spots;  // a few entries and their values after
    } cases[] = {
        {7,
         15,
         0,
         {{1, 3},
          {2, 12},
          {3, 0},
          {7, 0},
          {8, 0},
          {9, 0},
          {14, 3},
          {74, 0},
          {120, 0},
          {124, 0},
          {254, 0},
          {255, 0}}},
        {0,
         0,
         15,
         {{1, 3},
          {3, 15},
          {4, 15},
          {7, 15},
          {8, 15},
          {9, 15},
          {14, 3},
          {18, 15},
          {40, 12},
          {120, 15},
          {124, 15},
          {250, 15},
          {252, 15}}},
        {4, 0, 15, {{1, 3}, {4, 15}, {7, 15}, {8, 15}, {250, 15}}},
        {8, 0, 15, {{1, 3}, {4, 15}, {7, 15}, {8, 15}, {250, 15}}},
        {13, 3, 0, {{1, 0}, {2, 12}, {3, 15}, {4, 0}, {5, 0}, {14, 0}, {150, 0}, {154, 0}}},
        {0xFE, 12, 0, {{1, 3}, {2, 0}, {3, 15}, {6, 0}, {9, 15}, {44, 0}, {200, 0}, {204, 0}}},
    };
    for (const auto& c : cases) {
        StepFixture bench{distinctive_colors(9, c.drawing_background)};
        DriverImage& image = bench.run.image;
        // The byte past entry 255 equals the background to come, yet is no drawing colour.
        image.set_byte(image.drawing_entry(256), c.background_after);
        // Taken after the extra byte is set, so that this preparation does not count as a change.
        const std::vector<uint8_t> before = bench.image_bytes();
        remap_to_4_colors(image);

        // The values 0 to 15 give 0, 3, 12, 15 four times over. The last byte is the graphics
        // background 9, whose low bits 01 give 3.
        const std::vector<uint8_t> screen = {0, 3,  12, 15, 0, 3,  12, 15, 0,
                                             3, 12, 15, 0,  3, 12, 15, 3};
        EXPECT_EQ(block_bytes(image, image.colors_ptr, 17), screen);
        EXPECT_EQ(image.byte(image.drawing_entry(0)), c.background_after);
        for (int n = 1; n < 256; ++n) {
            const uint8_t four = four_color_value(default_drawing_colors[n]);
            const uint8_t expected = four == c.background_after ? c.replacement : four;
            EXPECT_EQ(image.byte(image.drawing_entry(n)), expected) << "entry " << n;
        }
        for (const auto& [n, value] : c.spots) {
            EXPECT_EQ(image.byte(image.drawing_entry(n)), value) << "entry " << n;
        }
        expect_drawing_colors_apart_from_background(image);
        // Cursor colours are converted and not reset: 5, 10, 7 and 200 have the low bits 1, 2, 3
        // and 0.
        EXPECT_EQ(block_bytes(image, image.cursor_colors_ptr, 4),
                  (std::vector<uint8_t>{3, 12, 15, 0}));
        EXPECT_EQ(block_bytes(image, image.palette_ptr, 16),
                  std::vector<uint8_t>(default_palette_4.begin(), default_palette_4.end()));
        EXPECT_EQ(image.byte(image.colors_ptr + 17), 0xC3);
        expect_only_color_bytes_changed(bench, before);
    }
}

std::vector<int> entries_with_default(uint8_t value) {
    std::vector<int> entries;
    // Entry 0 is left out because it holds the background. Its default is 7, which would otherwise
    // make the list for 7 non-empty.
    for (int n = 1; n < 256; ++n) {
        if (default_drawing_colors[n] == value) {
            entries.push_back(n);
        }
    }
    return entries;
}

// The new background comes from the graphics background, not from the old drawing background. 0,
// 3, 12 and 15 turn into 0, 5, 2 and 7, and the other values tried here give 7. Defaults equal to
// the result become 0, or 7 if the result is 0.
TEST(RemapTo16Colors, ResetsEverythingButTheConvertedBackground) {
    const std::vector<int> fives = {5,   150, 151, 152, 153, 160, 161, 162, 163, 170, 171,
                                    172, 173, 180, 181, 182, 183, 190, 191, 192, 193};
    const std::vector<int> twos = {2, 40, 41, 42, 43, 50, 51, 52, 53, 60, 61, 62, 63};
    // The cases below rely on these lists, so a changed default table stops the test here instead
    // of failing entry by entry.
    ASSERT_EQ(entries_with_default(5), fives);
    ASSERT_EQ(entries_with_default(2), twos);
    ASSERT_EQ(entries_with_default(0), (std::vector<int>{7, 250, 251}));
    ASSERT_TRUE(entries_with_default(7).empty());

    const struct {
        uint8_t graphics_background;
        uint8_t background_after;
        std::vector<int> replaced;
        uint8_t replacement;
    } cases[] = {
        {3, 5, fives, 0}, {0, 0, {7, 250, 251}, 7},
        {12, 2, twos, 0}, {15, 7, {}, 0},
        {5, 7, {}, 0},    {7, 7, {}, 0},
        {2, 7, {}, 0},    {255, 7, {}, 0},
    };
    for (const auto& c : cases) {
        // 0x77 stands in the old drawing background only to show that it has no influence: entry 0
        // must end up with the converted graphics background.
        StepFixture bench{distinctive_colors(c.graphics_background, 0x77)};
        DriverImage& image = bench.run.image;
        image.set_byte(image.drawing_entry(256), c.background_after);  // no drawing colour
        const std::vector<uint8_t> before = bench.image_bytes();
        remap_to_16_colors(image);

        EXPECT_EQ(block_bytes(image, image.colors_ptr, 16),
                  std::vector<uint8_t>(default_screen_colors.begin(), default_screen_colors.end()));
        EXPECT_EQ(image.byte(image.colors_ptr + 16), c.background_after);
        EXPECT_EQ(image.byte(image.drawing_entry(0)), c.background_after);
        for (int n = 1; n < 256; ++n) {
            const bool replaced =
                std::find(c.replaced.begin(), c.replaced.end(), n) != c.replaced.end();
            EXPECT_EQ(image.byte(image.drawing_entry(n)),
                      replaced ? c.replacement : default_drawing_colors[n])
                << "background " << int{c.graphics_background} << ", entry " << n;
        }
        expect_drawing_colors_apart_from_background(image);
        // Unlike in the four-colour direction, the old cursor colours play no part; 5, 10, 7 and
        // 200 are simply overwritten by fixed values.
        EXPECT_EQ(block_bytes(image, image.cursor_colors_ptr, 4),
                  (std::vector<uint8_t>{7, 2, 7, 2}));
        EXPECT_EQ(block_bytes(image, image.palette_ptr, 16),
                  std::vector<uint8_t>(default_palette_16.begin(), default_palette_16.end()));
        EXPECT_EQ(image.byte(image.colors_ptr + 17), 0xC3);
        expect_only_color_bytes_changed(bench, before);
    }
}

}  // namespace
}  // namespace kormix
