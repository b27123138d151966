/*
 * Builds driver settings for a chosen colour mode and loads the resulting driver into an
 * Installer's image, so that tests can call single steps and then inspect bytes and transcript.
 * The constructor does the loading, so the rig is ready for use once made.
 */
#include "support/color_rig.h"

#include <algorithm>

#include "image/driver_file_steps.h"
#include "modes/mode_tables.h"
#include "support/run_fixture.h"

namespace kormix::testing {

DriverSettings color_driver(uint16_t colors_word, uint16_t signature) {
    DriverSettings settings;
    settings.signature = signature;
    if (colors_word == 4) {
        std::copy(mode_table_16[5].begin(), mode_table_16[5].end(), settings.resolution.begin());
        for (uint8_t& value : settings.colors) {
            value = four_color_value(value);
        }
        for (uint8_t& value : settings.cursor_colors) {
            value = four_color_value(value);
        }
        std::copy(default_palette_4.begin(), default_palette_4.end(), settings.palette.begin());
    } else {
        // Low byte first: 0x0110 is stored as 0x10 at 10 and 0x01 at 11.
        settings.resolution[10] = static_cast<uint8_t>(colors_word & 0xFF);
        settings.resolution[11] = static_cast<uint8_t>(colors_word >> 8);
    }
    return settings;
}

ColorRig::ColorRig(const DriverSettings& settings, std::string answers)
    : source_(std::move(answers)) {
    const std::vector<uint8_t> file = build_driver(settings);
    // A file longer than the image is cut to fit; a shorter one leaves the rest of the image
    // untouched, and loaded_length records how much was copied.
    const size_t length = std::min(file.size(), DriverImage::size);
    std::copy(file.begin(), file.begin() + static_cast<long>(length), run.image.data());
    run.image.loaded_length = length;
    check_signature(run);
    resolve_header(run);
}

std::vector<uint8_t> ColorRig::drawing_table() const {
    std::vector<uint8_t> table;
    for (int n = 0; n < 256; ++n) {
        table.push_back(entry(n));
    }
    return table;
}

std::vector<uint8_t> ColorRig::bytes() const {
    return std::vector<uint8_t>(run.image.data(), run.image.data() + DriverImage::size);
}

std::string ColorRig::plain() const {
    return strip_markers(transcript());
}

size_t ColorRig::count(const std::string& text) const {
    const std::string shown = plain();
    size_t found = 0;
    // Moves on by one character, not by the length of the text, so overlapping matches count: "aa"
    // is found twice in "aaa".
    for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) {
        ++found;
    }
    return found;
}

}  // namespace kormix::testing
