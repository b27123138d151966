/*
 * Runs the interactive colour editors on a driver image held by a ColorRig and checks both what
 * they print and which bytes they change. A rig takes driver settings and a string of answers, and
 * edit_colors uses those lines up in the order screen, palette, drawing table. An answer string
 * therefore needs a line for each prompt of a section it opens, or later answers land on the wrong
 * prompt. Expected bytes are copied from the rig before the call, so a stray write shows up as
 * well as a missing one.
 */
#include "colors/color_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/mode_tables.h"
#include "support/color_rig.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::ColorRig;

constexpr const char* screen_question = "Do you want to modify the Screen Colors [N] ? ";
constexpr const char* palette_question = "Do you want to modify the Palette Colors [N] ? ";
constexpr const char* table_question = "Do you want to modify the 256 Color Settings [N] ? ";
constexpr const char* screen_heading = "                 Edit Screen Colors\n";
constexpr const char* palette_heading = "                 Edit Palette Colors\n";
constexpr const char* table_heading = "                 Edit 256 Color Table Values\n";

// Builds a run of equal answer lines. The default empty line keeps the current value at a number
// prompt and counts as a no at a section question.
std::string lines(int count, const std::string& line = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line + "\n";
    }
    return text;
}

// A label and its number, padded to a width, stay within their buffer with its NUL: the padding,
// then the number, then the text are cut to fit, and the byte after the buffer is never written.
TEST(NumberedLabel, StaysWithinItsBuffer) {
    // The buffer used here holds 8 bytes, so 7 characters and the NUL. "ab" with 7 at width 3
    // gives "ab7  ", while at width 10 the padding of 12345 is cut to leave "ab12345". After
    // "abcde" two characters are free, too few for 12345, so the number is left out whole and not
    // shown as "12".
    const struct {
        const char* text;
        int number;
        size_t width;
        const char* made;
    } cases[] = {
        {"ab", 7, 3, "ab7  "},        {"ab", 7, 0, "ab7"},          {"ab", 255, 3, "ab255"},
        {"ab", 12345, 10, "ab12345"}, {"abcde", 12345, 0, "abcde"}, {"abcdefghij", 5, 0, "abcdefg"},
    };
    for (const auto& c : cases) {
        // The guard byte sits directly behind the buffer, since char members need no padding
        // between them, so an overrun by one byte changes it.
        struct {
            char out[8];
            char after = 'G';
        } buffer;
        put_numbered(buffer.out, c.text, c.number, c.width);
        EXPECT_EQ(std::string(buffer.out), c.made) << c.text << " " << c.number;
        EXPECT_EQ(buffer.after, 'G') << c.text << " " << c.number;
    }
}

// The signature 0x6160 marks a driver these editors do not edit. The yes answers are there so that
// a question asked by mistake would go on into a section and show in the transcript.
TEST(ColorEditors, OlderDriverGetsOneLineBreak) {
    ColorRig rig(color_driver(16, 0x6160), "y\ny\ny\n");
    const std::vector<uint8_t> before = rig.bytes();
    edit_colors(rig.run);
    EXPECT_EQ(rig.transcript(), "\n");
    EXPECT_EQ(rig.bytes(), before);
}

// Only the first character decides, so " y" with its leading blank is a no. The 300 lines of "1"
// behind the three answers would be stored as colours if a section opened, and the byte comparison
// would then fail. The {07} in the transcript marks the switch to text attribute 7.
TEST(ColorEditors, AnythingButALeadingYSkipsEverySection) {
    for (const char* no : {"", "n", "N", " y", "x"}) {
        ColorRig rig(color_driver(16), lines(3, no) + lines(300, "1"));
        const std::vector<uint8_t> before = rig.bytes();
        edit_colors(rig.run);
        EXPECT_EQ(rig.transcript(), std::string("\n{07}") + screen_question + "\n" +
                                        palette_question + "\n" + table_question)
            << no;
        EXPECT_EQ(rig.bytes(), before);
    }
}

// An opened section takes a fixed number of lines with 16 colours: 21 for the screen, 16 for the
// palette and 256 for the drawing table. "yes" and "Y" both count as a yes.
TEST(ColorEditors, EachSectionIsBehindItsOwnQuestion) {
    struct Case {
        std::string answers;
        bool screen, palette, table;
    };
    const Case cases[] = {
        {"yes\n" + lines(21) + "n\nn\n", true, false, false},
        {"n\nY\n" + lines(16) + "n\n", false, true, false},
        {"\n\ny\n" + lines(256), false, false, true},
    };
    for (const Case& c : cases) {
        ColorRig rig(color_driver(16), c.answers);
        edit_colors(rig.run);
        EXPECT_EQ(rig.count(screen_heading), c.screen ? 1u : 0u) << c.answers;
        EXPECT_EQ(rig.count(palette_heading), c.palette ? 1u : 0u) << c.answers;
        EXPECT_EQ(rig.count(table_heading), c.table ? 1u : 0u) << c.answers;
        EXPECT_EQ(rig.count("[N] ? "), 3u);
        EXPECT_EQ(rig.count("Enter Border Color"), c.screen ? 1u : 0u);
        EXPECT_EQ(rig.count("Enter palette color index"), c.palette ? 16u : 0u);
        // There are 256 prompts but 255 matches, because entry 0 is asked for as "drawing
        // Background color".
        EXPECT_EQ(rig.count("Enter drawing color "), c.table ? 255u : 0u);
        // Every answer was taken by the question or prompt meant for it.
        EXPECT_STREQ(rig.run.console.read_input_line(), "");
    }
}

// The answers stop after the last yes, so the table prompts run at the end of input, which they
// treat like empty lines.
TEST(ColorEditors, MemoryDriverActiveStillAsksEverything) {
    ColorRig rig(color_driver(16), "y\n" + lines(21) + "y\n" + lines(16) + "y\n");
    rig.run.memory_driver_active = true;
    edit_colors(rig.run);
    EXPECT_EQ(rig.count(screen_heading), 1u);
    EXPECT_EQ(rig.count(palette_heading), 1u);
    EXPECT_EQ(rig.count(table_heading), 1u);
}

struct ScreenPrompt {
    const char* label;
    // Chooses the base of the offset: the cursor block when true, the colour block when false.
    bool cursor_block;
    // Counted from the start of the chosen block, so offset 1 is the cursor colour in one block
    // and the dialog box border in the other.
    size_t offset;
};

// The prompts in the order asked, with the byte each one sets.
const ScreenPrompt screen_prompts[] = {
    {"      Enter Graphics Area Background   ", false, 16},
    {"      Enter Border Color               ", false, 13},
    {"      Enter Cursor Color               ", true, 1},
    {"      Enter Grid Dot Color             ", true, 2},
    {"      Enter XOR (dragging) Color       ", true, 3},
    {"      Enter Screen Menu Highligh Color ", true, 0},
    {"      Enter Text Background Color      ", false, 15},
    {"      Enter Text Foreground Color      ", false, 14},
    {"      Enter Alert Box Background       ", false, 12},
    {"      Enter Alert Box Foreground       ", false, 11},
    {"      Enter Alert Box Border           ", false, 10},
    {"      Enter Menu Bar Background        ", false, 9},
    {"      Enter Menu Bar Foreground        ", false, 8},
    {"      Enter Menu Bar Border            ", false, 7},
    {"      Enter Pop-Up Menu Background     ", false, 6},
    {"      Enter Pop-Up Menu Foreground     ", false, 5},
    {"      Enter Pop-Up Menu Border         ", false, 4},
    {"      Enter Dialog Box Background      ", false, 3},
    {"      Enter Dialog Box Foreground      ", false, 2},
    {"      Enter Dialog Box Border          ", false, 1},
    {"      Enter Dialog Line Drawing Color  ", false, 0},
};

TEST(ScreenColors, EachPromptSetsItsOwnByteInOrderAndInGroups) {
    // The background keeps its value, so the drawing table stays as it is.
    std::string answers = "y\n7\n";
    // The answers 21 to 40 all differ, so two prompts that swapped their bytes would be noticed.
    for (int k = 1; k < 21; ++k) {
        answers += std::to_string(20 + k) + "\n";
    }
    ColorRig rig(color_driver(16), answers + "n\nn\n");
    std::vector<uint8_t> expected = rig.bytes();
    std::string shown = " \n";
    for (int k = 0; k < 21; ++k) {
        const ScreenPrompt& p = screen_prompts[k];
        const size_t target =
            (p.cursor_block ? rig.cursor_offset(0) : rig.color_offset(0)) + p.offset;
        char text[80];
        // The bracket shows the value before the answer, so the text has to be made before the
        // expected byte is changed below.
        std::snprintf(text, sizeof text, "%s [%3d]:", p.label, expected[target]);
        shown += text;
        // A blank line follows these prompts, which splits the 21 into groups of 6, 2, 3, 3, 3 and
        // 4.
        if (k == 5 || k == 7 || k == 10 || k == 13 || k == 16) {
            shown += " \n";
        }
        // The first prompt is answered with the 7 it already holds, so its byte needs no update.
        if (k > 0) {
            expected[target] = static_cast<uint8_t>(20 + k);
        }
    }
    edit_colors(rig.run);
    EXPECT_EQ(rig.bytes(), expected);
    const std::string plain = rig.plain();
    EXPECT_NE(plain.find(screen_heading + shown + "\n\n" + palette_question), std::string::npos)
        << plain;
}

// The answers are 4 for the background, 19 empty lines, and 0 for the 21st prompt. If that last
// prompt were handled as a background too, the 0 would remap the table a second time and overwrite
// entry 0.
TEST(ScreenColors, GraphicsBackgroundChangeRemapsAndOnlyTheFirstPromptIsABackground) {
    // Release 10 table: the defaults equal to 4 take the old background 7.
    ColorRig rig(color_driver(16), "y\n4\n" + lines(19) + "0\n" + "n\nn\n");
    std::vector<uint8_t> table = rig.drawing_table();
    // Entry 0 is the drawing background itself, so it takes the new value and is no part of the
    // remapping.
    for (int i = 1; i < 256; ++i) {
        if (table[i] == 4) {
            table[i] = 7;
        }
    }
    table[0] = 4;
    edit_colors(rig.run);
    EXPECT_EQ(rig.drawing_table(), table);
    EXPECT_EQ(rig.byte(rig.color_offset(16)), 4);
    EXPECT_EQ(rig.byte(rig.color_offset(0)), 0);  // the last prompt, an ordinary value
}

// Stored bytes and shown numbers differ here: a background stored as 15 shows as 3 and a border
// stored as 3 shows as 1. The answer 2 for the border is stored as 12.
TEST(ScreenColors, FourColorModeShowsIndexesAndStoresFourColorForms) {
    ColorRig rig(color_driver(4), "y\n\n2\n" + lines(19) + "n\nn\n");
    rig.run.image.set_byte(rig.color_offset(13), 3);
    edit_colors(rig.run);
    EXPECT_EQ(rig.count("      Enter Graphics Area Background    [  3]:"), 1u);
    EXPECT_EQ(rig.count("      Enter Border Color                [  1]:"), 1u);
    EXPECT_EQ(rig.byte(rig.color_offset(13)), 12);
}

// Answers are read as hexadecimal, so "3a" for index 10 stores 58. The input uses small letters
// while the prompt prints capitals.
TEST(PaletteColors, SixteenRegistersInHexadecimal) {
    std::string answers = "n\ny\n";
    for (int i = 0; i < 16; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x\n", 0x30 + i);
        answers += hex;
    }
    ColorRig rig(color_driver(16), answers + "n\n");
    std::vector<uint8_t> expected = rig.bytes();
    std::string shown = std::string(palette_heading) + " \n";
    for (int i = 0; i < 16; ++i) {
        char text[80];
        std::snprintf(text, sizeof text,
                      "      Enter palette color index %2d in Hex    [ %02XH]:", i,
                      default_palette_16[i]);
        shown += text;
        expected[rig.palette_offset(i)] = static_cast<uint8_t>(0x30 + i);
    }
    edit_colors(rig.run);
    EXPECT_EQ(rig.bytes(), expected);
    EXPECT_NE(rig.plain().find(shown + "\n" + table_question), std::string::npos) << rig.plain();
    // Index 0 is checked against fixed text, apart from the strings built with the same format
    // above.
    EXPECT_EQ(rig.count("      Enter palette color index  0 in Hex    [ 00H]:"), 1u);
}

// The prompts count 0 to 3 but write to registers 0, 1, 4 and 5, so the third answer, 3, goes to
// register 4. Both colour words have the low byte 4 and behave alike.
TEST(PaletteColors, FourColorIndexesAreRegisters0_1_4_5) {
    for (uint16_t colors : {uint16_t{4}, uint16_t{0x0104}}) {
        ColorRig rig(color_driver(colors), "n\ny\n1\n2\n3\n4\nn\n");
        std::vector<uint8_t> expected = rig.bytes();
        const size_t registers[] = {0, 1, 4, 5};
        std::string shown;
        for (int k = 0; k < 4; ++k) {
            char text[80];
            // Shows the prompt's own count k, but the value of the register behind it.
            std::snprintf(text, sizeof text, "      Enter color index %2d in Hex    [ %02XH]:", k,
                          expected[rig.palette_offset(registers[k])]);
            shown += text;
            expected[rig.palette_offset(registers[k])] = static_cast<uint8_t>(k + 1);
        }
        edit_colors(rig.run);
        EXPECT_EQ(rig.bytes(), expected) << colors;
        EXPECT_NE(rig.plain().find(shown), std::string::npos) << rig.plain();
        EXPECT_EQ(rig.count("in Hex"), 4u);
    }
}

TEST(PaletteColors, OtherColorCountsPrintTheHeadingOnly) {
    ColorRig rig(color_driver(256), "n\ny\n1\n");
    const std::vector<uint8_t> before = rig.bytes();
    edit_colors(rig.run);
    EXPECT_EQ(rig.count(palette_heading), 1u);
    EXPECT_EQ(rig.count("in Hex"), 0u);
    EXPECT_EQ(rig.bytes(), before);
    // The next line answered the last question, as a no.
    EXPECT_EQ(rig.count(table_heading), 0u);
    EXPECT_NE(rig.plain().find(std::string(palette_heading) + " \n\n" + table_question),
              std::string::npos);
}

// The remapping has to be finished before the next prompt is printed, because that prompt shows
// the stored entry. Colour 10 has the default 1 as well and shows 7, while colour 2 is untouched.
TEST(DrawingColors, BackgroundChangeRemapsBeforeColor1IsAsked) {
    // Release 10, background 7 changed to 1: the defaults equal to 1 become 7 and show so.
    ColorRig rig(color_driver(16), "n\nn\ny\n1\n" + lines(255));
    edit_colors(rig.run);
    EXPECT_EQ(rig.count("      Enter drawing Background color  [  7]:"), 1u);
    EXPECT_EQ(rig.count("      Enter drawing color 1    [  7]:"), 1u);
    EXPECT_EQ(rig.count("      Enter drawing color 10   [  7]:"), 1u);
    EXPECT_EQ(rig.count("      Enter drawing color 2    [  2]:"), 1u);
    EXPECT_EQ(rig.entry(0), 1);
    // The background typed for the drawing table is also stored as the graphics background.
    EXPECT_EQ(rig.byte(rig.color_offset(16)), 1);
}

TEST(DrawingColors, LabelsAndGroupsOfTen) {
    std::string answers = "n\nn\ny\n\n";
    for (int n = 1; n < 256; ++n) {
        // Gives entry 16 the value 0 and entry 17 the value 1, so an answer stored one entry off
        // is found.
        answers += std::to_string(n % 16) + "\n";
    }
    ColorRig rig(color_driver(16), answers);
    edit_colors(rig.run);
    std::string shown =
        std::string(table_heading) + " \n      Enter drawing Background color  [  7]: \n";
    for (int n = 1; n < 256; ++n) {
        // The break comes before the multiples of ten, so the first group is 1 to 9 and the last
        // is 250 to 255.
        if (n % 10 == 0) {
            shown += " \n";
        }
        char text[80];
        std::snprintf(text, sizeof text, "      Enter drawing color %-3d  [%3d]:", n,
                      default_drawing_colors[n]);
        shown += text;
    }
    // The table is the last section, so its text has to end the output. The size check comes first
    // because the subtraction would wrap around for a shorter output.
    EXPECT_TRUE(rig.plain().size() >= shown.size() &&
                rig.plain().compare(rig.plain().size() - shown.size(), shown.size(), shown) == 0)
        << rig.plain();
    for (int n = 1; n < 256; ++n) {
        ASSERT_EQ(rig.entry(n), n % 16) << n;
    }
    EXPECT_EQ(rig.count("      Enter drawing color 100  [  3]:"), 1u);
}

}  // namespace
}  // namespace kormix
