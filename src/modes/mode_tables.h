#pragma once

#include <array>
#include <cstdint>

namespace kormix {

using ModeRow16 = std::array<uint8_t, 14>;   // one 16-colour ModeRecord, +0 to +13
using ModeRow256 = std::array<uint8_t, 12>;  // one 256-colour ModeRecord, +0 to +11

constexpr int mode_rows_16 = 7;
constexpr int mode_rows_256 = 5;

// Row r (1 to 7) is mode_table_16[r - 1]; there is no row 0.
extern const std::array<ModeRow16, mode_rows_16> mode_table_16;
// Row r (1 to 5) is mode_table_256[r - 1].
extern const std::array<ModeRow256, mode_rows_256> mode_table_256;

extern const std::array<uint8_t, 16> default_screen_colors;    // ColorBlock +0 to +15
extern const std::array<uint8_t, 4> default_cursor_colors;     // CursorColorBlock +0 to +3
extern const std::array<uint8_t, 16> default_palette_16;       // PaletteBlock, 16-colour modes
extern const std::array<uint8_t, 16> default_palette_4;        // PaletteBlock, the 4-colour mode
extern const std::array<uint8_t, 256> default_drawing_colors;  // drawing_color_table entries 0-255

// A 16-colour value in the 4-colour mode: the two low bits pick 0, 3, 12 or 15.
uint8_t four_color_value(uint8_t v);

}  // namespace kormix
