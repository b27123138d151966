// Whole runs through the two resolution menus.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver_builder.h"
#include "modes/mode_tables.h"
#include "support/golden.h"
#include "support/run_fixture.h"

namespace kormix {
namespace {

using testing::run_dialogue;
using testing::RunSetup;

// Sample layout: the 16-colour record at file offset 0x50, the AutoShade record at 0x70, the
// colour block at 0x80, the cursor colours at 0x64 and the palette at 0x1A0.
constexpr size_t resolution_at = 0x50;
constexpr size_t autoshade_at = 0x70;
constexpr size_t colors_at = 0x80;
constexpr size_t cursor_at = 0x64;
constexpr size_t palette_at = 0x1A0;

template <typename Row>
std::vector<uint8_t> with_row(std::vector<uint8_t> file, size_t offset, const Row& row) {
    std::copy(row.begin(), row.end(), file.begin() + static_cast<long>(offset));
    return file;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& file, size_t offset, size_t length) {
    return {file.begin() + static_cast<long>(offset),
            file.begin() + static_cast<long>(offset + length)};
}

TEST(ModesRun, TypicalDialogueMatchesItsTranscript) {
    RunSetup setup;
    setup.driver = build_sample_driver();
    setup.answers = testing::read_golden("overview_run.answers");
    const auto result = run_dialogue(setup);
    EXPECT_EQ(result.status, 0);
    testing::expect_golden("overview_run.transcript", result.transcript);
    // 800 x 600 and 640 x 400 at 256 colours; 16 colours before and after, so no colour moved.
    const std::vector<uint8_t> expected = with_row(
        with_row(setup.driver, resolution_at, mode_table_16[4]), autoshade_at, mode_table_256[1]);
    EXPECT_EQ(result.file, expected);
}

// To the 4-colour mode and back in two runs: the second run restores the factory colours, so
// only the record differs from the sample.
TEST(ModesRun, FourColorRoundTripRestoresTheColors) {
    const std::vector<uint8_t> sample = build_sample_driver();
    RunSetup to_four;
    to_four.driver = sample;
    to_four.answers = "\n\n6\n\n";  // name, vector, row 6, AutoShade kept
    const auto four = run_dialogue(to_four);
    ASSERT_EQ(four.status, 0);
    EXPECT_EQ(slice(four.file, resolution_at, 14),
              std::vector<uint8_t>(mode_table_16[5].begin(), mode_table_16[5].end()));

    // Screen colours and graphics background in four colours; the sample's drawing background 7
    // becomes 15, so every default drawing colour that turns 15 turns 0 instead.
    EXPECT_EQ(slice(four.file, colors_at, 18),
              (std::vector<uint8_t>{3, 3, 0, 12, 3, 0, 15, 3, 0, 15, 3, 0, 3, 3, 15, 3, 15, 0}));
    EXPECT_EQ(four.file[colors_at + 18], 15);
    for (int n = 1; n < 256; ++n) {
        const uint8_t v = four_color_value(default_drawing_colors[n]);
        EXPECT_EQ(four.file[colors_at + 18 + n], v == 15 ? 0 : v) << "entry " << n;
    }
    EXPECT_EQ(slice(four.file, cursor_at, 4), (std::vector<uint8_t>{15, 12, 15, 12}));
    EXPECT_EQ(slice(four.file, palette_at, 16),
              std::vector<uint8_t>(default_palette_4.begin(), default_palette_4.end()));
    EXPECT_EQ(slice(four.file, colors_at + 274, 2), slice(sample, colors_at + 274, 2));

    for (int back_to : {1, 5, 7}) {
        RunSetup to_sixteen;
        to_sixteen.driver = four.file;
        to_sixteen.answers = "\n\n" + std::to_string(back_to) + "\n\n";
        const auto sixteen = run_dialogue(to_sixteen);
        ASSERT_EQ(sixteen.status, 0);
        EXPECT_NE(sixteen.transcript.find("            0. 1024 x 768 by   4 colors\n"),
                  std::string::npos);
        EXPECT_EQ(sixteen.file, with_row(sample, resolution_at, mode_table_16[back_to - 1]))
            << "back to row " << back_to;
    }
}

}  // namespace
}  // namespace kormix
