/*
 * Describes the screen colour questions as a table, so that the dialogue's order, wording and
 * spacing are data, and turns a row into the place of its byte in a driver image. A row holds only
 * a block and an offset within it, because the start of each block is known only from the image.
 * screen_color_offset joins the two, giving an offset of the kind ask_color_value takes as its
 * target. The order of the rows is the order of asking, not of storage: in the colors block most
 * offsets run downwards.
 */
#pragma once

#include <array>
#include <cstddef>

#include "image/driver_image.h"

namespace kormix {

// Selects which of the image's two block pointers an offset counts from. The offset alone is
// ambiguous: 0 is the dialog line colour in one block and the menu highlight in the other.
enum class ScreenBlock { colors, cursor_colors };

// One of the screen colour questions: its name, its label, where its byte lives, and whether a
// blank line follows it (the questions come in groups).
struct ScreenColorPrompt {
    const char* key;
    // Padded with spaces to a common width, so that the values printed after the labels line up.
    const char* label;
    ScreenBlock block;
    // Counted in bytes from the start of the block, not of the image.
    size_t offset;
    bool blank_line_after;
};

// In the order asked; the graphics area background comes first and is the one background.
inline constexpr std::array<ScreenColorPrompt, 21> screen_color_prompts = {{
    {"screen.graphics-background", "      Enter Graphics Area Background   ", ScreenBlock::colors,
     field::graphics_background, false},
    {"screen.border", "      Enter Border Color               ", ScreenBlock::colors, 13, false},
    {"screen.cursor", "      Enter Cursor Color               ", ScreenBlock::cursor_colors, 1,
     false},
    {"screen.grid-dot", "      Enter Grid Dot Color             ", ScreenBlock::cursor_colors, 2,
     false},
    {"screen.xor", "      Enter XOR (dragging) Color       ", ScreenBlock::cursor_colors, 3, false},
    {"screen.menu-highlight", "      Enter Screen Menu Highligh Color ", ScreenBlock::cursor_colors,
     0, true},
    {"screen.text-background", "      Enter Text Background Color      ", ScreenBlock::colors, 15,
     false},
    {"screen.text-foreground", "      Enter Text Foreground Color      ", ScreenBlock::colors, 14,
     true},
    {"screen.alert-background", "      Enter Alert Box Background       ", ScreenBlock::colors, 12,
     false},
    {"screen.alert-foreground", "      Enter Alert Box Foreground       ", ScreenBlock::colors, 11,
     false},
    {"screen.alert-border", "      Enter Alert Box Border           ", ScreenBlock::colors, 10,
     true},
    {"screen.menu-bar-background", "      Enter Menu Bar Background        ", ScreenBlock::colors,
     9, false},
    {"screen.menu-bar-foreground", "      Enter Menu Bar Foreground        ", ScreenBlock::colors,
     8, false},
    {"screen.menu-bar-border", "      Enter Menu Bar Border            ", ScreenBlock::colors, 7,
     true},
    {"screen.popup-background", "      Enter Pop-Up Menu Background     ", ScreenBlock::colors, 6,
     false},
    {"screen.popup-foreground", "      Enter Pop-Up Menu Foreground     ", ScreenBlock::colors, 5,
     false},
    {"screen.popup-border", "      Enter Pop-Up Menu Border         ", ScreenBlock::colors, 4,
     true},
    {"screen.dialog-background", "      Enter Dialog Box Background      ", ScreenBlock::colors, 3,
     false},
    {"screen.dialog-foreground", "      Enter Dialog Box Foreground      ", ScreenBlock::colors, 2,
     false},
    {"screen.dialog-border", "      Enter Dialog Box Border          ", ScreenBlock::colors, 1,
     false},
    {"screen.dialog-line", "      Enter Dialog Line Drawing Color  ", ScreenBlock::colors, 0,
     false},
}};

// The image offset of the byte a screen colour question edits.
inline size_t screen_color_offset(const DriverImage& image, const ScreenColorPrompt& prompt) {
    // Anything but colors falls to the cursor block, so a further ScreenBlock value would need its
    // own case here.
    const size_t base =
        prompt.block == ScreenBlock::colors ? image.colors_ptr : image.cursor_colors_ptr;
    // The text background gives colors_ptr + 15, the XOR colour cursor_colors_ptr + 3.
    return base + prompt.offset;
}

}  // namespace kormix
