/*
 * Checks the text and colour attributes printed for one mode record, both as a numbered line and
 * as the bare description. Records are either written word by word into the fixture's driver image
 * or supplied through its settings, and then the whole transcript is compared, with {hh} marking a
 * change of attribute. Each case builds its own fixture, so no output or attribute carries over to
 * the next.
 */
#include "modes/mode_line.h"

#include <gtest/gtest.h>

#include "modes/mode_tables.h"
#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::StepFixture;

// Words lie in the image low byte first: 0x0110 is stored as 0x10 at offset and 0x01 at offset +
// 1.
void put_word(DriverImage& image, size_t offset, uint16_t word) {
    image.set_byte(offset, static_cast<uint8_t>(word & 0xFF));
    image.set_byte(offset + 1, static_cast<uint8_t>(word >> 8));
}

struct ModeLineCase {
    uint16_t width, height, colors;
    const char* description;  // what follows "          " and "  0. "
};

TEST(ModeLine, DescribesAnyRecordWithTheNoteWhereItApplies) {
    const ModeLineCase cases[] = {
        {640, 480, 16, " 640 x 480 by  16 colors"},
        {1024, 768, 16, "1024 x 768 by  16 colors (Requires 512K display RAM)"},
        {1024, 768, 4, "1024 x 768 by   4 colors"},
        {1024, 768, 256, "1024 x 768 by 256 colors"},
        {1024, 480, 256, "1024 x 480 by 256 colors (Requires 512K display RAM)"},
        {640, 480, 256, " 640 x 480 by 256 colors (Requires 512K display RAM)"},
        {720, 540, 256, " 720 x 540 by 256 colors (Requires 512K display RAM)"},
        {800, 600, 256, " 800 x 600 by 256 colors (Requires 512K display RAM)"},
        {640, 400, 256, " 640 x 400 by 256 colors"},
        {320, 200, 256, " 320 x 200 by 256 colors"},
        {800, 600, 16, " 800 x 600 by  16 colors"},
        // The note compares whole words: a low byte of 16 or a high byte of 1 is not enough.
        {1024, 768, 0x0110, "1024 x 768 by 272 colors"},
        {640, 480, 512, " 640 x 480 by 512 colors"},
        {1024, 768, 0x1010, "1024 x 768 by 4112 colors"},
        // A damaged record shows its words as they are, unsigned.
        {65535, 65535, 65535, "65535 x 65535 by 65535 colors"},
        {0x8000, 0, 0, "32768 x   0 by   0 colors"},
    };
    for (const ModeLineCase& c : cases) {
        StepFixture bench{DriverSettings{}};
        DriverImage& image = bench.run.image;
        // Only the width, height and colours words are replaced. The rest of the sample record is
        // the same in each case, so a difference in the output can only come from these three.
        const size_t record = image.resolution_ptr;
        put_word(image, record + 0, c.width);
        put_word(image, record + 2, c.height);
        put_word(image, record + 10, c.colors);
        print_mode_line(bench.run, 0, record);
        EXPECT_EQ(bench.transcript(), std::string("{07}            0. ") + c.description + "\n")
            << c.width << " x " << c.height << " x " << c.colors;
    }
}

TEST(ModeLine, ItemNumberInTheAttributeInForceAndTheDescriptionInSeven) {
    StepFixture bench{DriverSettings{}};
    bench.run.console.set_text_attribute(9);
    // The number is right-aligned in 13 columns, so -12 follows ten blanks where 0 follows twelve.
    // The switch to 7 falls between number and description, and 7 stays in force afterwards.
    print_mode_line(bench.run, -12, bench.run.image.autoshade_ptr);
    EXPECT_EQ(bench.transcript(), "{09}          -12. {07} 320 x 200 by 256 colors\n");
    EXPECT_EQ(bench.run.console.text_attribute(), 7);
}

TEST(ModeLine, DescriptionAloneEndsWithoutALineBreak) {
    DriverSettings settings;
    std::copy(mode_table_16[6].begin(), mode_table_16[6].end(), settings.resolution.begin());
    StepFixture bench{settings};
    print_mode_description(bench.run, bench.run.image.resolution_ptr);
    EXPECT_EQ(bench.transcript(), "{07}1024 x 768 by  16 colors (Requires 512K display RAM)");
}

}  // namespace
}  // namespace kormix
