/*
 * Checks the menu that switches the drawing colour table between its Release 9 and Release 10
 * forms, along with the table builders behind it. A test prepares entries in a rig, gives the menu
 * one answer, and then compares the table, the model test and the selection left in the run. Entry
 * 0 holds the background: the builders take it as an argument and leave the entry alone, so it has
 * to be set before the menu is run and is left out of most comparisons.
 */
#include "colors/color_model_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "colors/color_prompt.h"
#include "modes/mode_tables.h"
#include "support/color_rig.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::ColorRig;

// Skips entry 0, which the builders do not write, so that the result can be compared directly with
// entries_1_to_255.
std::vector<uint8_t> defaults_1_to_255() {
    return std::vector<uint8_t>(default_drawing_colors.begin() + 1, default_drawing_colors.end());
}

std::vector<uint8_t> entries_1_to_255(const ColorRig& rig) {
    const std::vector<uint8_t> table = rig.drawing_table();
    return std::vector<uint8_t>(table.begin() + 1, table.end());
}

// Backgrounds 7, 200 and -1 all have to leave the defaults as they are. The table starts in the
// Release 9 form, so a builder that wrote only part of it would leave old values behind.
TEST(Release10Table, EqualsTheDefaultsOnBackground7) {
    for (int16_t b : {int16_t{7}, int16_t{200}, int16_t{-1}}) {
        ColorRig rig(color_driver(16));
        build_release_9_table(rig.run.image, 7);
        // A value of neither model up to the entries that tell the model apart: each one must be
        // written.
        for (int i = 0; i < 252; ++i) {
            rig.set_entry(i, 33);
        }
        build_release_10_table(rig.run.image, b);
        EXPECT_EQ(entries_1_to_255(rig), defaults_1_to_255()) << b;
        // The filler is still in entry 0, which shows that the builder starts at entry 1.
        EXPECT_EQ(rig.entry(0), 33);
        EXPECT_TRUE(is_release_10_model(rig.run.image));
    }
}

// An entry whose default equals the background would vanish against it, so it becomes 7. For
// background 0 these include entries 7, 250 and 251, which the last block checks with fixed
// numbers.
TEST(Release10Table, MovesColorsEqualToTheBackground) {
    struct Case {
        int16_t b;
        uint8_t substitute;
    };
    for (const Case& c : {Case{0, 7}, Case{8, 7}, Case{15, 7}}) {
        ColorRig rig(color_driver(16));
        build_release_10_table(rig.run.image, c.b);
        for (int i = 1; i < 256; ++i) {
            const uint8_t def = default_drawing_colors[i];
            ASSERT_EQ(rig.entry(i), def == c.b ? c.substitute : def) << c.b << " " << i;
        }
        EXPECT_TRUE(is_release_10_model(rig.run.image)) << c.b;
    }
    ColorRig rig(color_driver(16));
    build_release_10_table(rig.run.image, 0);
    EXPECT_EQ(rig.entry(7), 7);
    EXPECT_EQ(rig.entry(250), 7);
    EXPECT_EQ(rig.entry(251), 7);
}

// The selection starts at 4 and the empty answer has to bring it to 0, so a value left from an
// earlier menu is not acted on. The model in use is printed as item 0 above the two choices.
TEST(ColorModelEditor, PrintsTheModelAndTheMenu) {
    ColorRig rig(color_driver(16), "\n");
    rig.run.selection = 4;
    const std::vector<uint8_t> before = rig.bytes();
    edit_color_model(rig.run);
    EXPECT_EQ(rig.transcript(),
              "{07} \n"
              "{09}                   AutoCAD Color Model \n"
              "{07} \n"
              "Current AutoCAD Color Model is: \n"
              " \n"
              "            0.  Release 10 color model \n"
              " \n"
              "Available Color Model are: \n"
              " \n"
              "            1.  Release  9 color model \n"
              "            2.  Release 10 color model \n"
              " \n"
              "Enter selection [ 0]:\n");
    EXPECT_EQ(rig.bytes(), before);
    EXPECT_EQ(rig.run.selection, 0);
}

TEST(ColorModelEditor, ShowsRelease9) {
    ColorRig rig(color_driver(16), "\n");
    build_release_9_table(rig.run.image, 7);
    edit_color_model(rig.run);
    EXPECT_EQ(rig.count("            0.  Release  9 color model \n"), 1u);
    EXPECT_EQ(rig.count("Release 10"), 1u);  // the menu line only
}

// The low bytes of these colour words are 4, 4 and 0. The editor prints nothing at all and leaves
// the answer 1 without effect.
TEST(ColorModelEditor, DoesNothingOutsideSixteenColors) {
    for (uint16_t colors : {uint16_t{4}, uint16_t{0x0104}, uint16_t{256}}) {
        ColorRig rig(color_driver(colors), "1\n");
        const std::vector<uint8_t> before = rig.bytes();
        edit_color_model(rig.run);
        EXPECT_EQ(rig.transcript(), "") << colors;
        EXPECT_EQ(rig.bytes(), before) << colors;
    }
}

// 0x0110 has the low byte 16, and that byte alone opens the menu. The signature 0x6160, for which
// edit_colors prints just a line break, makes no difference here.
TEST(ColorModelEditor, RunsOnTheLowByteSixteenForEitherKindOfDriver) {
    for (const auto& [colors, signature] :
         {std::pair<uint16_t, uint16_t>{0x0110, 0x4032}, {16, 0x6160}}) {
        ColorRig rig(color_driver(colors, signature), "1\n");
        edit_color_model(rig.run);
        EXPECT_FALSE(is_release_10_model(rig.run.image)) << colors << " " << signature;
        // The background is 7, so the Release 9 table has 8 in the place of 7.
        EXPECT_EQ(rig.entry(7), 8);
    }
}

// Release 9 repeats 0 to 15 through the table. With background 7, entries 7, 23 and 39 get 8,
// while entry 32 gets 0.
TEST(ColorModelEditor, Release10ToRelease9) {
    ColorRig rig(color_driver(16), "1\n");
    edit_color_model(rig.run);
    for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(rig.entry(i), i % 16 == 7 ? 8 : i % 16) << i;
    }
    EXPECT_EQ(rig.entry(0), 7);
    EXPECT_EQ(rig.run.selection, 1);
}

// The rebuild takes the background from entry 0. With 0 there, entries 16, 32 and so on become 15,
// and entry 7 keeps its 7, which would be 8 if a background of 7 were still used.
TEST(ColorModelEditor, Release10ToRelease9OnBackground0) {
    ColorRig rig(color_driver(16), "1\n");
    rig.set_entry(0, 0);
    edit_color_model(rig.run);
    for (int i = 16; i < 256; i += 16) {
        EXPECT_EQ(rig.entry(i), 15) << i;
    }
    EXPECT_EQ(rig.entry(7), 7);
}

// Choosing the model already in use does no rebuild. A rebuild would put 40 mod 16, which is 8,
// back into entry 40.
TEST(ColorModelEditor, Release9SelectionOnARelease9TableKeepsHandEdits) {
    ColorRig rig(color_driver(16), "1\n");
    build_release_9_table(rig.run.image, 7);
    rig.set_entry(40, 3);
    const std::vector<uint8_t> before = rig.bytes();
    edit_color_model(rig.run);
    EXPECT_EQ(rig.bytes(), before);
}

// Unlike choice 1, choice 2 does not look at the present model, so the edit in entry 40 is lost
// either way. Entry 0 is set to 8 so that the rebuild also has to turn the defaults equal to 8
// into 7.
TEST(ColorModelEditor, Release10SelectionAlwaysRebuilds) {
    for (bool from_release_9 : {false, true}) {
        ColorRig rig(color_driver(16), "2\n");
        if (from_release_9) {
            build_release_9_table(rig.run.image, 7);
        }
        rig.set_entry(40, 3);
        rig.set_entry(0, 8);
        edit_color_model(rig.run);
        for (int i = 1; i < 256; ++i) {
            const uint8_t def = default_drawing_colors[i];
            ASSERT_EQ(rig.entry(i), def == 8 ? 7 : def) << i;
        }
        EXPECT_EQ(rig.entry(0), 8);
        EXPECT_TRUE(is_release_10_model(rig.run.image));
    }
}

// The edited entry 40 would expose a rebuild to Release 10. The answer 12 has to be read as a
// whole, since taking its first digit alone would switch to Release 9.
TEST(ColorModelEditor, OtherSelectionsChangeNothing) {
    for (const char* answer : {"3\n", "-1\n", "0\n", "\n", "12\n"}) {
        ColorRig rig(color_driver(16), answer);
        rig.set_entry(40, 3);
        const std::vector<uint8_t> before = rig.bytes();
        edit_color_model(rig.run);
        EXPECT_EQ(rig.bytes(), before) << answer;
    }
}

// An answer that is no number leaves the selection as it was, and the menu then acts on it. An
// empty line differs from this, as it sets the selection to 0.
TEST(ColorModelEditor, UnreadableAnswerActsOnTheCarriedSelection) {
    ColorRig rig(color_driver(16), "x\n");
    rig.run.selection = 1;
    edit_color_model(rig.run);
    EXPECT_EQ(rig.run.selection, 1);
    EXPECT_FALSE(is_release_10_model(rig.run.image));
}

}  // namespace
}  // namespace kormix
