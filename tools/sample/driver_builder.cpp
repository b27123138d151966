/*
 * Builds a small DOS program in memory from a set of driver settings. The DriverSettings
 * constructor fills the tables from the shared mode tables, and a caller may change fields before
 * build_driver lays them out. That function writes filler first, then the entry code and header
 * words, then the blocks, so each step overwrites what lies beneath it.
 */
#include "driver_builder.h"

#include <algorithm>
#include <cstring>

#include "modes/mode_tables.h"

namespace kormix {

DriverSettings::DriverSettings() {
    std::copy(mode_table_16[0].begin(), mode_table_16[0].end(), resolution.begin());
    std::copy(mode_table_256[0].begin(), mode_table_256[0].end(), autoshade.begin());
    std::copy(default_cursor_colors.begin(), default_cursor_colors.end(), cursor_colors.begin());
    std::copy(default_screen_colors.begin(), default_screen_colors.end(), colors.begin());
    // The first 16 bytes are the screen colours, two single values follow, and the drawing colours
    // start at 18, which leaves them 258 of the 276 bytes.
    colors[16] = 7;  // graphics area background
    colors[17] = 0;
    std::copy(default_drawing_colors.begin(), default_drawing_colors.end(), colors.begin() + 18);
    std::copy(default_palette_16.begin(), default_palette_16.end(), palette.begin());
}

namespace {

// Low byte first, as the 8086 reads words: 0x4032 is stored as 32 40. A word that does not fit
// whole is left out.
void put_word(std::vector<uint8_t>& file, size_t offset, uint16_t word) {
    if (offset + 1 < file.size()) {
        file[offset] = static_cast<uint8_t>(word & 0xFF);
        file[offset + 1] = static_cast<uint8_t>(word >> 8);
    }
}

template <size_t N>
void put_block(std::vector<uint8_t>& file, uint16_t pointer, const std::array<uint8_t, N>& block) {
    // A .COM file is loaded at 0x100, so pointer 0x0140 means file offset 0x40. A pointer below
    // 0x100 wraps to a high offset: 0x0050 gives 0xFF50, which lies beyond a 4608-byte file, so
    // nothing is written.
    const size_t offset = static_cast<uint16_t>(pointer - 0x100);
    for (size_t i = 0; i < N && offset + i < file.size(); ++i) {
        file[offset + i] = block[i];
    }
}

}  // namespace

std::vector<uint8_t> build_driver(const DriverSettings& s) {
    std::vector<uint8_t> file(s.file_length);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    }
    // jmp short to offset 26, two nops; at 26: mov ax,4C00h; int 21h.
    const uint8_t entry[] = {0xEB, 0x18, 0x90, 0x90};
    const uint8_t exit_code[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};
    std::memcpy(file.data(), entry, std::min(sizeof entry, file.size()));
    // Offset 26 is the first byte after the header, whose last word is at 24.
    if (file.size() >= 26 + sizeof exit_code) {
        std::memcpy(file.data() + 26, exit_code, sizeof exit_code);
    }
    put_word(file, 4, s.signature);
    put_word(file, 6, s.vector_pointer);
    put_word(file, 8, s.resolution_pointer);
    put_word(file, 10, s.config_pointer);
    put_word(file, 12, s.cursor_colors_pointer);
    put_word(file, 14, s.active_word);
    put_word(file, 16, s.header_word_16);
    put_word(file, 18, s.header_word_18);
    put_word(file, 20, s.autoshade_pointer);
    put_word(file, 22, s.colors_pointer);
    put_word(file, 24, s.palette_pointer);

    put_block(file, s.vector_pointer, std::array<uint8_t, 2>{s.vector_number, s.autoshade_select});
    put_block(file, s.resolution_pointer, s.resolution);
    put_block(file, s.config_pointer, s.config);
    put_block(file, s.cursor_colors_pointer, s.cursor_colors);
    put_block(file, s.autoshade_pointer, s.autoshade);
    put_block(file, s.colors_pointer, s.colors);
    put_block(file, s.palette_pointer, s.palette);
    return file;
}

}  // namespace kormix
