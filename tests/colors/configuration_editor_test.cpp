/*
 * Runs edit_configuration_data on a rig that holds a 16-, 4- or 256-colour driver image and a
 * canned answer, then compares the transcript and the image bytes with what is expected. In the
 * transcript a hex value in braces marks each change of text attribute. The fixed tests cover the
 * normal path and the refusal; the parameterised one varies colours word, signature and answer.
 */
#include "colors/configuration_editor.h"

#include <gtest/gtest.h>

#include "support/color_rig.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::ColorRig;

TEST(ConfigurationEditor, AsksForTheCommandPromptLines) {
    ColorRig rig(color_driver(16), "5\n");
    std::vector<uint8_t> expected = rig.bytes();
    // Comparing the whole image, with just this byte altered, also catches a write that lands
    // anywhere else.
    expected[rig.config_offset(2)] = 5;
    edit_configuration_data(rig.run);
    EXPECT_EQ(rig.transcript(),
              "{07} \n"
              "\n"
              "{09}                 Configuration Data\n"
              "{07} \n"
              "Enter desired number of Command Prompt Lines   [  3]: \n");
    EXPECT_EQ(rig.bytes(), expected);
}

TEST(ConfigurationEditor, RefusesWhileTheMemoryDriverIsActive) {
    ColorRig rig(color_driver(16), "5\n");
    rig.run.memory_driver_active = true;
    const std::vector<uint8_t> before = rig.bytes();
    edit_configuration_data(rig.run);
    EXPECT_EQ(rig.transcript(),
              "{07} \n"
              " \n"
              "\n"
              "{0F}Memory driver active, configuration data can not be changed.\n");
    // The refusal is printed in 0F, so ordinary 07 has to be put back before returning.
    EXPECT_EQ(rig.run.console.text_attribute(), 7);
    EXPECT_EQ(rig.bytes(), before);
    // An accepted edit of this same 16-colour driver ends with the flag at 0, so a refusal must
    // return before clearing it.
    EXPECT_EQ(rig.run.four_color_conversion, 1);
    // The answer is still there for whoever asks next.
    EXPECT_STREQ(rig.run.console.read_input_line(), "5");
}

struct LinesCase {
    const char* name;
    uint16_t colors_word;
    uint16_t signature;
    const char* answer;
    // The stored byte: -1 wraps to 255, and an empty answer keeps the 3 already there.
    uint8_t expected;
};

class CommandPromptLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CommandPromptLines, AreAPlainNumberForEveryDriver) {
    const LinesCase& c = GetParam();
    ColorRig rig(color_driver(c.colors_word, c.signature), c.answer);
    edit_configuration_data(rig.run);
    EXPECT_EQ(rig.count("Enter desired number of Command Prompt Lines   [  3]:"), 1u);
    EXPECT_EQ(rig.byte(rig.config_offset(2)), c.expected);
    // The 4-colour prompt takes the flag back; elsewhere it stays cleared.
    EXPECT_EQ(rig.run.four_color_conversion, c.colors_word == 4 && c.signature == 0x4032 ? 1 : 0);
}

// Both four-colour signatures are needed: 0x4032 ends with the flag at 1, 0x6160 with 0.
INSTANTIATE_TEST_SUITE_P(Drivers, CommandPromptLines,
                         ::testing::Values(LinesCase{"sixteen_colors", 16, 0x4032, "2\n", 2},
                                           LinesCase{"four_colors", 4, 0x4032, "2\n", 2},
                                           LinesCase{"four_colors_kept", 4, 0x4032, "\n", 3},
                                           LinesCase{"other_colors", 256, 0x4032, "7\n", 7},
                                           LinesCase{"older_driver", 16, 0x6160, "-1\n", 255},
                                           LinesCase{"older_driver_four_colors", 4, 0x6160, "6\n",
                                                     6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kormix
