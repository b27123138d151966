/*
 * Draws test drivers and settings from the caller's generator, so within one build a seed brings
 * the same ones back. random_driver fills a DriverSettings, partly from rows of the mode tables,
 * and has build_driver turn it into bytes. random_settings records each choice twice, as a named
 * value and as the line typed for it. Each draw moves the shared generator on, so adding or moving
 * one changes what a seed gives from there on.
 */
#include "support/random_settings.h"

#include <algorithm>
#include <cstdio>

#include "driver_builder.h"
#include "image/driver_image.h"
#include "modes/mode_tables.h"

namespace kormix::testing {

namespace {

std::string number(std::mt19937& random, int low, int high) {
    // Both ends can come up: -9 to 20 is 30 values, drawn as 0 to 29 and then moved down by 9.
    return std::to_string(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
}

std::string hex_pair(std::mt19937& random) {
    char text[3];
    // Either two upper-case digits or lower case without a leading zero, so 10 comes out as "0A"
    // or "a". Both fit the buffer with its closing null.
    std::snprintf(text, sizeof text, random() % 2 ? "%02X" : "%x",
                  static_cast<unsigned>(random() % 256));
    return text;
}

int word_of(const uint8_t* record, size_t offset) {
    // The low byte comes first: 0x80 followed by 0x02 gives 0x280, which is 640.
    return record[offset] | record[offset + 1] << 8;
}

}  // namespace

std::vector<uint8_t> random_driver(std::mt19937& random, uint16_t& signature) {
    DriverSettings settings;
    // About one driver in four gets 0x6160; the caller learns which through the reference.
    settings.signature = random() % 4 == 0 ? 0x6160 : 0x4032;
    signature = settings.signature;
    const auto& row = mode_table_16[random() % mode_table_16.size()];
    std::copy(row.begin(), row.end(), settings.resolution.begin());
    const auto& shade = mode_table_256[random() % mode_table_256.size()];
    std::copy(shade.begin(), shade.end(), settings.autoshade.begin());
    settings.autoshade_select = static_cast<uint8_t>(random() % 2);
    for (size_t i = 0; i < 18; ++i) {
        settings.colors[i] = static_cast<uint8_t>(random() % 16);
    }
    if (random() % 2 == 0) {  // Release 9: entries 252 and 253 differ
        // Entry i holds i % 16, with 7 turned into 8, so entries 23 and 24 both hold 8. The loop
        // starts at 1 and leaves colors[18] as DriverSettings set it.
        for (int i = 1; i < 256; ++i) {
            settings.colors[18 + i] = static_cast<uint8_t>(i % 16 == 7 ? 8 : i % 16);
        }
    }
    for (uint8_t& p : settings.palette) {
        p = static_cast<uint8_t>(random() % 64);
    }
    for (uint8_t& c : settings.cursor_colors) {
        c = static_cast<uint8_t>(random() % 16);
    }
    settings.config[2] = static_cast<uint8_t>(random() % 10);
    return build_driver(settings);
}

void random_settings(std::mt19937& random, std::map<std::string, std::string>& values,
                     std::map<std::string, std::string>& lines) {
    // Between 0 and 11 draws; a key drawn twice leaves fewer entries than draws.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        std::string line;
        switch (random() % 9) {
            case 0:
                key = "vector";
                value = line = hex_pair(random);
                break;
            case 1: {
                key = "resolution";
                // Rows count from 1 as the operator types them, hence the row - 1 when the table
                // is read.
                const int row = 1 + static_cast<int>(random() % 7);
                line = std::to_string(row);
                const uint8_t* r = mode_table_16[static_cast<size_t>(row - 1)].data();
                // Rows 6 and 7 share a size; only the colours tell them apart.
                value = random() % 2 ? line
                                     : std::to_string(word_of(r, field::mode_width)) + "x" +
                                           std::to_string(word_of(r, field::mode_height)) + "x" +
                                           std::to_string(word_of(r, field::mode_colors));
                break;
            }
            case 2:
                key = "autoshade";
                value = line = number(random, 1, 5);
                break;
            case 3:
                key = "color-model";
                value = random() % 2 ? "9" : "10";
                // The value names the colour model but the typed line is its place in the menu: 9
                // is typed as 1, and 10 as 2.
                line = value == "9" ? "1" : "2";
                break;
            case 4:
                key = "prompt-lines";
                value = line = number(random, 0, 60);
                break;
            case 5: {
                static const char* names[] = {"graphics-background", "border",      "cursor",
                                              "text-background",     "dialog-line", "xor"};
                key = std::string("screen.") + names[random() % std::size(names)];
                value = line = number(random, -9, 20);
                break;
            }
            case 6:
                key = "palette." + number(random, 0, 15);
                value = line = hex_pair(random);
                break;
            case 7:
                key = "drawing.background";
                value = line = number(random, 0, 16);
                break;
            // Only 8 is left for this branch. Its numbers start at 1.
            default:
                key = "drawing." + number(random, 1, 255);
                value = line = number(random, 0, 15);
                break;
        }
        // Both maps are written together, so when a key comes up again the later value and the
        // later line replace the earlier pair and still agree.
        values[key] = value;
        lines[key] = line;
    }
}

}  // namespace kormix::testing
