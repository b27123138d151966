/*
 * Puts a known byte in a palette entry, lets ask_hex_value prompt for it with canned answers, and
 * checks the resulting byte, the number of prompts and the number of rejections. Empty input or
 * the end of input keeps the old value.
 */
#include "colors/hex_value_prompt.h"

#include <gtest/gtest.h>

#include "support/color_rig.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::ColorRig;

struct HexCase {
    const char* answers;
    uint8_t expected;
    int retries;
};

class HexValue : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexValue, StoresTheLowByteOfTwoHexCharacters) {
    const HexCase& c = GetParam();
    ColorRig rig(color_driver(16), c.answers);
    const size_t target = rig.palette_offset(3);
    rig.run.image.set_byte(target, 0x12);
    std::vector<uint8_t> expected = rig.bytes();
    expected[target] = c.expected;
    ask_hex_value(rig.run, "", "pal", target);
    EXPECT_EQ(rig.bytes(), expected);
    // A rejected answer brings the prompt back once more, still showing the old 12H, so prompts
    // outnumber retries by one.
    EXPECT_EQ(rig.count("pal [ 12H]:"), static_cast<size_t>(c.retries + 1));
    EXPECT_EQ(rig.count("Invalid data, please retry!\n"), static_cast<size_t>(c.retries));
}

// Two characters count after leading blanks: 1FF is cut to 1F, 0x1F stops at 0x and gives 0, and
// -1 becomes FF. Blanks alone or a lone minus are refused.
INSTANTIATE_TEST_SUITE_P(Answers, HexValue,
                         ::testing::Values(HexCase{"3f\n", 0x3F, 0}, HexCase{"F\n", 0x0F, 0},
                                           HexCase{"1FF\n", 0x1F, 0}, HexCase{"-1\n", 0xFF, 0},
                                           HexCase{"+a\n", 0x0A, 0}, HexCase{"  Ab\n", 0xAB, 0},
                                           HexCase{"0x1F\n", 0x00, 0}, HexCase{"\n", 0x12, 0},
                                           HexCase{"", 0x12, 0}, HexCase{"G1\n3\n", 0x03, 1},
                                           HexCase{"G1\n", 0x12, 1},
                                           HexCase{"  \n-\n\n", 0x12, 2}));

TEST(HexValuePrompt, ShowsTwoUpperCaseDigitsInTheAttributeInForce) {
    ColorRig rig(color_driver(16), "G1\n");
    const size_t target = rig.palette_offset(0);
    // Ten shows as 0A, so both the padding and the upper case are visible.
    rig.run.image.set_byte(target, 10);
    rig.run.console.set_text_attribute(9);
    ask_hex_value(rig.run, "", "  Enter x   ", target);
    EXPECT_EQ(rig.transcript(),
              "{09}  Enter x    [ 0AH]:Invalid data, please retry!\n  Enter x    [ 0AH]:");
}

}  // namespace
}  // namespace kormix
