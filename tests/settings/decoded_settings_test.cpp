/*
 * These tests check how the bytes of a driver image become named settings, and how those settings
 * are looked up, range-checked and compared. A typical test builds a driver with known bytes,
 * loads it through StepFixture, decodes the image and compares the result with literal values or
 * with the byte at the matching offset. Some tests then edit the image in place and decode again,
 * so a decoding has to be taken before the edit it is compared against. The last test works the
 * other way round: it runs the real colour prompt over a range of typed answers and uses the
 * stored bytes as the reference for answer_for_stored.
 */
#include "settings/decoded_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "colors/color_editors.h"
#include "colors/color_prompt.h"
#include "support/color_rig.h"
#include "support/step_fixture.h"

namespace kormix {
namespace {

using testing::color_driver;
using testing::StepFixture;

// A 16-colour driver whose every colour byte differs from its neighbours', so a setting read
// from the wrong place shows.
DriverSettings distinct_driver() {
    DriverSettings settings;
    settings.vector_number = 0x5C;
    settings.config[2] = 9;
    for (size_t k = 0; k < settings.colors.size(); ++k) {
        // The step 7 has no factor in common with 256, so any 256 entries in a row get 256
        // different bytes even though the cast wraps: entry 36 holds 253, and entry 37 is 260,
        // stored as 4.
        settings.colors[k] = static_cast<uint8_t>(k * 7 + 1);
    }
    // Two equal bytes here decode as Release 10. The loop left 99 in entry 270 and 106 in entry
    // 271, so without this copy the two would differ; now both hold 106.
    settings.colors[18 + 252] = settings.colors[18 + 253];  // the Release 10 model
    for (size_t k = 0; k < 4; ++k) {
        settings.cursor_colors[k] = static_cast<uint8_t>(0xC0 + k);
    }
    for (size_t k = 0; k < 16; ++k) {
        settings.palette[k] = static_cast<uint8_t>(0x30 + k);
    }
    return settings;
}

// A missing setting fails the test but does not stop it. The -1 handed back equals no stored byte,
// so a comparison with an image byte fails as well, and the null pointer is never followed.
int number(const DecodedSettings& settings, const std::string& name) {
    const Setting* setting = find_setting(settings, name);
    EXPECT_NE(setting, nullptr) << name;
    return setting ? setting->number : -1;
}

std::string text(const DecodedSettings& settings, const std::string& name) {
    const Setting* setting = find_setting(settings, name);
    EXPECT_NE(setting, nullptr) << name;
    return setting ? setting->text : "";
}

TEST(DecodedSettings, EverySettingOfASixteenColourDriverIsTheByteItsQuestionEdits) {
    StepFixture rig(distinct_driver());
    const DriverImage& image = rig.run.image;
    const DecodedSettings settings = decode_settings(image);
    // The seven are signature, kind, vector, resolution, autoshade, color-model and prompt-lines.
    // After them come 21 screen colours, 16 palette registers, the drawing background and 255
    // drawing colours, 300 in all.
    ASSERT_EQ(settings.size(), 7u + 21 + 16 + 1 + 255);
    EXPECT_EQ(number(settings, "signature"), 0x4032);
    EXPECT_EQ(text(settings, "kind"), "current");
    EXPECT_EQ(number(settings, "vector"), 0x5C);
    EXPECT_EQ(text(settings, "resolution"), "640 x 480 by  16 colors");
    EXPECT_EQ(text(settings, "autoshade"), "320 x 200 by 256 colors");
    EXPECT_EQ(text(settings, "color-model"), "Release 10");
    EXPECT_EQ(number(settings, "prompt-lines"), 9);
    for (const ScreenColorPrompt& prompt : screen_color_prompts) {
        EXPECT_EQ(number(settings, std::string(prompt.key)),
                  image.byte(screen_color_offset(image, prompt)))
            << prompt.key;
    }
    // The loop above takes its offsets from screen_color_offset, so a wrong offset used by the
    // decoder too would go unnoticed there. These two literals come straight from distinct_driver:
    // C1H is its second cursor colour, and 1 is what its formula gives for entry 0.
    EXPECT_EQ(number(settings, "screen.cursor"), 0xC1);
    EXPECT_EQ(number(settings, "screen.dialog-line"), 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(number(settings, "palette." + std::to_string(i)), 0x30 + i);
    }
    EXPECT_EQ(number(settings, "drawing.background"), image.byte(image.drawing_entry(0)));
    for (int n = 1; n < 256; ++n) {
        EXPECT_EQ(number(settings, "drawing." + std::to_string(n)),
                  image.byte(image.drawing_entry(n)));
    }
    // The keys come in the table's order.
    const SettingKeys& keys = setting_keys();
    size_t at = 0;
    // The index only moves forward. A setting that comes later in the decoding but earlier in the
    // table sends it to the end, and the assertion fails. Keys are compared by address, so each
    // setting must point into the shared table and not at a copy of a key.
    for (const Setting& setting : settings) {
        while (at < keys.size() && &keys[at] != setting.key) {
            ++at;
        }
        ASSERT_LT(at, keys.size()) << setting.name();
    }
}

TEST(DecodedSettings, TheModeDecidesTheColourModelThePaletteAndHowColoursShow) {
    DriverSettings release_9 = distinct_driver();
    // Entry 270 holds 106 and entry 271 now holds 107. That difference alone turns the model from
    // Release 10 into Release 9.
    release_9.colors[18 + 253] = static_cast<uint8_t>(release_9.colors[18 + 252] + 1);
    StepFixture nine(release_9);
    EXPECT_EQ(text(decode_settings(nine.run.image), "color-model"), "Release 9");

    DriverSettings four = color_driver(4);
    // Each register holds 10H plus its own number, so a value tells where it was read: 14H under
    // palette.2 means register 4, where a plain count would have given 12H.
    four.palette = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    StepFixture rig(four);
    const DriverImage& image = rig.run.image;
    const DecodedSettings settings = decode_settings(image);
    EXPECT_EQ(text(settings, "color-model"), "neither");
    // The four questions of a 4-colour mode: registers 0, 1, 4 and 5.
    EXPECT_EQ(number(settings, "palette.0"), 0x10);
    EXPECT_EQ(number(settings, "palette.1"), 0x11);
    EXPECT_EQ(number(settings, "palette.2"), 0x14);
    EXPECT_EQ(number(settings, "palette.3"), 0x15);
    // The driver still holds sixteen registers, but only the four that are asked about become
    // settings.
    EXPECT_EQ(find_setting(settings, "palette.4"), nullptr);
    // Guards against a pass that proves nothing. If every screen colour were stored as 0, index
    // and byte would be equal and a decoder returning raw bytes would go unnoticed. At least one
    // colour must differ, as a stored 12 does when it shows as 2.
    bool saw_index_above_zero = false;
    for (const ScreenColorPrompt& prompt : screen_color_prompts) {
        const uint8_t stored = image.byte(screen_color_offset(image, prompt));
        const int shown = number(settings, std::string(prompt.key));
        EXPECT_EQ(shown, four_color_index(stored)) << prompt.key;
        EXPECT_LE(shown, 3) << prompt.key;
        saw_index_above_zero = saw_index_above_zero || (shown > 0 && shown != stored);
    }
    EXPECT_TRUE(saw_index_above_zero);
    EXPECT_EQ(number(settings, "drawing.15"),
              four_color_index(image.byte(image.drawing_entry(15))));
}

TEST(DecodedSettings, AnOlderDriverHasOnlyWhatItsDialogueShows) {
    DriverSettings older = distinct_driver();
    older.signature = 0x6160;
    StepFixture rig(older);
    std::vector<std::string> names;
    for (const Setting& setting : decode_settings(rig.run.image)) {
        names.emplace_back(setting.name());
    }
    // Comparing the whole list checks the order too, and that no screen, palette or drawing colour
    // slips in although the driver's bytes for them are filled.
    EXPECT_EQ(names, (std::vector<std::string>{"signature", "kind", "vector", "color-model",
                                               "prompt-lines"}));
}

TEST(DecodedSettings, AutoShadeRendersInItsOwnRecordOnlyWhenTheDriverSaysSo) {
    DriverSettings settings = distinct_driver();
    // Only this byte differs from the driver of the first test, which gives 320 x 200 by 256
    // colors. With 0 here the setting repeats the driver's main resolution.
    settings.autoshade_select = 0;
    StepFixture rig(settings);
    EXPECT_EQ(text(decode_settings(rig.run.image), "autoshade"), "640 x 480 by  16 colors");
}

// One setting asked by name is the one the whole decoding has, and a name the driver has no
// setting of (no key at all, a drawing colour out of 1 to 255 or a number spelt otherwise than
// its key, a key an older driver or a 4-colour mode lacks) is none, not some neighbour's value.
TEST(DecodedSettings, OneSettingByNameIsTheDecodingsOwnOrNone) {
    DriverSettings older = distinct_driver();
    older.signature = 0x6160;
    StepFixture sixteen(distinct_driver()), four(color_driver(4)), old(older);
    // The last three spellings are ones a lenient number parser such as std::stoi would accept,
    // reading 1, 5 and 5. A lookup that merely converted the digits would wrongly return those
    // drawing colours.
    const std::vector<std::string> no_setting = {
        "drawing.0",  "drawing.256", "drawing.-1", "drawing.x",  "drawing.",   "nonsense",
        "palette.16", "screen.",     "",           "drawing.1x", "drawing.05", "drawing.+5"};
    for (const StepFixture* rig : {&sixteen, &four, &old}) {
        const DriverImage& image = rig->run.image;
        const DecodedSettings all = decode_settings(image);
        // Walks the key table and not the decoding, so keys this driver lacks are tried as well.
        // The assertion must come first: it guarantees that whole is not null when one holds a
        // value.
        for (const SettingKey& key : setting_keys()) {
            const Setting* whole = find_setting(all, key.name());
            const std::optional<Setting> one = decode_setting(image, key.name());
            ASSERT_EQ(one.has_value(), whole != nullptr) << key.name();
            if (one) {
                EXPECT_EQ(*one, *whole) << key.name();
            }
        }
        for (const std::string& name : no_setting) {
            EXPECT_EQ(decode_setting(image, name), std::nullopt) << name;
        }
    }
}

// A value is outside the board's range from one past the highest the board means: a count
// above 99, a colour above 15, or above 3 in the 4-colour mode; a text, or a name the driver has
// no setting of, never is.
TEST(OutsideBoardRange, StartsOnePastTheHighestValueTheBoardMeans) {
    const std::string four_colours = "the 4-colour mode's colours 0 to 3 (held as 0, 3, 12 and 15)";
    // An empty why means the value is in range or the name has no range to leave. The same byte
    // can go either way by mode: 15 is fine in both, while 4 is refused only with 4 colours, since
    // it is not one of the held values.
    const struct {
        uint16_t colors;
        const char* name;
        uint8_t stored;
        std::string why;
    } cases[] = {
        {16, "prompt-lines", 99, ""},
        {16, "prompt-lines", 100, "stored as 100, outside the counts 0 to 99"},
        {16, "prompt-lines", 247, "stored as 247, outside the counts 0 to 99"},
        {4, "prompt-lines", 99, ""},
        {16, "screen.border", 15, ""},
        {16, "screen.border", 16, "stored as 16, outside the colours 0 to 15"},
        {16, "drawing.255", 16, "stored as 16, outside the colours 0 to 15"},
        {4, "screen.border", 15, ""},  // index 3
        {4, "screen.border", 4, "stored as 4, outside " + four_colours},
        {16, "resolution", 0, ""},
        {16, "drawing.0", 99, ""},
    };
    for (const auto& c : cases) {
        StepFixture rig(color_driver(c.colors));
        DriverImage& image = rig.run.image;
        const std::string name = c.name;
        if (name == "prompt-lines") {
            image.set_byte(image.config_ptr + field::command_prompt_lines, c.stored);
        } else if (name == "screen.border") {
            image.set_byte(image.colors_ptr + 13, c.stored);
        } else {
            // Both drawing entries get the byte, so in the drawing.0 case a 99 really is stored in
            // the background entry. The empty answer therefore comes from the name having no
            // setting, not from a harmless value. The resolution case lands here too, and its
            // result does not depend on these bytes.
            image.set_byte(image.drawing_entry(255), c.stored);
            image.set_byte(image.drawing_entry(0), c.stored);
        }
        // The braces turn the byte into an int, because a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(outside_board_range(image, name), c.why)
            << name << " " << int{c.stored} << " in " << c.colors << " colours";
    }
}

TEST(DecodedSettings, TheDiffNamesEachChangeAndSettingsOnlyOneSideHas) {
    StepFixture rig(distinct_driver());
    DriverImage& image = rig.run.image;
    const DecodedSettings before = decode_settings(image);
    EXPECT_TRUE(diff_settings(before, before).empty());
    image.set_byte(image.config_ptr + field::command_prompt_lines, 4);
    image.set_byte(image.palette_ptr + 3, 0x3F);
    DecodedSettings after = decode_settings(image);
    std::vector<SettingChange> changes = diff_settings(before, after);
    // Stops the test here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].key->name(), "prompt-lines");
    EXPECT_EQ(format_value(*changes[0].before), "9");
    EXPECT_EQ(format_value(*changes[0].after), "4");
    EXPECT_EQ(changes[1].key->name(), "palette.3");
    // Register 3 started as 30H + 3. Palette values are formatted in hexadecimal with an H, while
    // the prompt count above is plain decimal.
    EXPECT_EQ(format_value(*changes[1].before), "33H");
    EXPECT_EQ(format_value(*changes[1].after), "3FH");

    // A setting the new decoding lacks is a change to nothing.
    after.pop_back();
    // The setting dropped was the last one, drawing.255. The two earlier changes are still
    // reported before it, which puts it at index 2 with a before value and no after value.
    changes = diff_settings(before, after);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].key->name(), "drawing.255");
    EXPECT_TRUE(changes[2].before.has_value());
    EXPECT_FALSE(changes[2].after.has_value());
}

}  // namespace
}  // namespace kormix

namespace kormix {
namespace {

// The answer given for a held value is one that the colour prompt itself stores as that value,
// and there is none exactly where no answer the prompt reads stores it.
TEST(AnswerForStored, IsAnAnswerThePromptStoresAsTheValueOrNone) {
    for (const bool four : {false, true}) {
        // Maps each byte the prompt stored to all the answers that led to it, as several answers
        // may store the same byte.
        std::map<int, std::vector<int>> answers_storing;
        for (int n = -9; n <= 99; ++n) {
            // A new rig for each answer keeps one answer's stored byte from carrying over to the
            // next.
            testing::ColorRig rig(color_driver(four ? 4 : 16), std::to_string(n) + "\n");
            ask_color_value(rig.run, ColorRole::ordinary_value, "", "Border ",
                            rig.color_offset(13));
            answers_storing[rig.byte(rig.color_offset(13))].push_back(n);
        }
        for (int stored = 0; stored < 256; ++stored) {
            SCOPED_TRACE(std::to_string(stored) + (four ? " in 4 colours" : ""));
            const std::optional<int> answer = answer_for_stored(static_cast<uint8_t>(stored), four);
            const auto storing = answers_storing.find(stored);
            // Checked for all 256 bytes in both directions: an answer where none stores the byte
            // fails, and so does a missing one. It also makes the use of storing->second below
            // valid.
            ASSERT_EQ(answer.has_value(), storing != answers_storing.end());
            if (answer) {
                const std::vector<int>& by = storing->second;
                // Any answer that stores the byte will do; the test does not fix which one is
                // chosen.
                EXPECT_NE(std::find(by.begin(), by.end(), *answer), by.end()) << *answer;
            }
        }
    }
}

}  // namespace
}  // namespace kormix
