// Whole runs through the three colour steps, answering every section (all 255 drawing colours
// included) with varied answers, against transcripts kept under tests/golden/. After a deliberate
// change to the dialogue, run with KORMIX_UPDATE_GOLDEN=1 to rewrite them, and read the diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "image/driver_image.h"
#include "support/color_rig.h"
#include "support/golden.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::expect_golden;
using testing::read_golden;
using testing::run_dialogue;
using testing::RunSetup;

// One line per changed byte, "offset: before -> after" in hexadecimal.
std::string byte_changes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::string text;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) {
            char line[32];
            std::snprintf(line, sizeof line, "%04zX: %02X -> %02X\n", i, before[i], after[i]);
            text += line;
        }
    }
    return text;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// The bytes that the colour steps may change: command prompt lines, screen colours (not +17),
// drawing colours, cursor colours and the palette.
std::set<size_t> editable_bytes(const DriverSettings& s) {
    const auto offset = [](uint16_t pointer) { return static_cast<size_t>(pointer - 0x100); };
    std::set<size_t> bytes{offset(s.config_pointer) + 2};
    for (size_t k = 0; k < 274; ++k) {
        if (k != 17) {
            bytes.insert(offset(s.colors_pointer) + k);
        }
    }
    for (size_t k = 0; k < 4; ++k) {
        bytes.insert(offset(s.cursor_colors_pointer) + k);
    }
    for (size_t k = 0; k < 16; ++k) {
        bytes.insert(offset(s.palette_pointer) + k);
    }
    return bytes;
}

struct GoldenCase {
    const char* name;
    uint16_t colors_word;
};

class ColorDialogue : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ColorDialogue, MatchesTheGoldenTranscriptAndBytes) {
    const GoldenCase& c = GetParam();
    const DriverSettings settings = color_driver(c.colors_word);
    RunSetup setup;
    setup.driver = build_driver(settings);
    setup.answers = read_golden(std::string(c.name) + ".answers");
    ASSERT_FALSE(setup.answers.empty());
    const auto result = run_dialogue(setup);

    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.file.size(), setup.driver.size());
    expect_golden(std::string(c.name) + ".transcript", result.transcript);
    expect_golden(std::string(c.name) + ".changes", byte_changes(setup.driver, result.file));

    const std::set<size_t> editable = editable_bytes(settings);
    for (size_t i = 0; i < result.file.size(); ++i) {
        if (editable.count(i) == 0) {
            ASSERT_EQ(result.file[i], setup.driver[i]) << "byte " << i;
        }
    }
    const size_t colors = settings.colors_pointer - 0x100u;
    EXPECT_EQ(result.file[colors + field::graphics_background],
              result.file[colors + field::drawing_color_table]);
    // Each prompt and question reads one line, so the dialogue took every answer, one apiece.
    const std::string plain = testing::strip_markers(result.transcript);
    EXPECT_EQ(occurrences(plain, "]:") + occurrences(plain, "[N] ? "),
              occurrences(setup.answers, "\n"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ColorDialogue,
                         ::testing::Values(GoldenCase{"colors_16", 16}, GoldenCase{"colors_4", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorSteps, TypicalRunKeepsTheModelStoresThreeLinesAndSkipsTheColors) {
    DriverSettings settings = color_driver(16);
    settings.config[2] = 5;
    RunSetup setup;
    setup.driver = build_driver(settings);
    setup.answers = "\n\n\n\n\n3\nN\nN\nN\n";  // name, vector, two menus, colour model kept
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 0);
    std::vector<uint8_t> expected = setup.driver;
    expected[settings.config_pointer - 0x100u + 2] = 3;
    EXPECT_EQ(result.file, expected);
    const std::string plain = testing::strip_markers(result.transcript);
    EXPECT_NE(plain.find("Current AutoCAD Color Model is: \n \n            0.  Release 10"),
              std::string::npos);
    EXPECT_EQ(plain.find("Edit "), std::string::npos);
    EXPECT_NE(plain.find("Do you want to modify the 256 Color Settings [N] ? \n"
                         "AutoCAD ADI driver was successfully modified!"),
              std::string::npos);
}

}  // namespace
}  // namespace kormix
