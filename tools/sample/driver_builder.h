#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kormix {

// Everything that goes into a synthesised driver file. The defaults are the factory settings
// of the bundled sample: 640 x 480 at 16 colours, 320 x 200 for rendering, 3 command prompt
// lines, the Release 10 drawing colours on background 7 and the 16-colour palette.
struct DriverSettings {
    uint16_t signature = 0x4032;
    size_t file_length = 4608;

    // Header pointer words: addresses in the program's memory image (file offset + 0x100).
    uint16_t vector_pointer = 0x0140;
    uint16_t resolution_pointer = 0x0150;
    uint16_t config_pointer = 0x0160;
    uint16_t cursor_colors_pointer = 0x0164;
    uint16_t active_word = 0;
    uint16_t header_word_16 = 0x01C0;
    uint16_t header_word_18 = 0x01C8;
    uint16_t autoshade_pointer = 0x0170;
    uint16_t colors_pointer = 0x0180;
    uint16_t palette_pointer = 0x02A0;

    uint8_t vector_number = 0x7A;
    uint8_t autoshade_select = 1;
    std::array<uint8_t, 16> resolution{};  // 14-byte record and the two bytes after it
    std::array<uint8_t, 3> config{0x01, 0x00, 3};
    std::array<uint8_t, 4> cursor_colors{};
    std::array<uint8_t, 12> autoshade{};
    std::array<uint8_t, 276> colors{};
    std::array<uint8_t, 16> palette{};

    DriverSettings();
};

// A small valid .COM program: it jumps over its header to an exit; the settings blocks lie where
// the pointer words say (a block placed outside the file is left out). Bytes not covered by a
// block are a fixed filler pattern, so a stray write shows.
std::vector<uint8_t> build_driver(const DriverSettings& settings);

inline std::vector<uint8_t> build_sample_driver() {
    return build_driver(DriverSettings{});
}

}  // namespace kormix
