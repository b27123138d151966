#include "support/color_rig.h"

#include <algorithm>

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
        settings.resolution[10] = static_cast<uint8_t>(colors_word & 0xFF);
        settings.resolution[11] = static_cast<uint8_t>(colors_word >> 8);
    }
    return settings;
}

std::vector<uint8_t> ColorRig::drawing_table() const {
    std::vector<uint8_t> table;
    for (int n = 0; n < 256; ++n) {
        table.push_back(entry(n));
    }
    return table;
}

size_t ColorRig::count(const std::string& text) const {
    const std::string shown = plain();
    size_t found = 0;
    for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) {
        ++found;
    }
    return found;
}

}  // namespace kormix::testing
