#include "modes/resolution_editor.h"

#include <iterator>
#include <optional>

#include "dialogue/question_keys.h"
#include "dialogue/sections.h"
#include "modes/mode_menu.h"
#include "modes/mode_tables.h"

namespace kormix {

namespace {

constexpr int16_t four_color_row = 6;

// A drawing colour equal to the background would be invisible: it takes `on_black` where the
// background is 0, black elsewhere.
void separate_from_background(DriverImage& image, uint8_t on_black) {
    // Entry 0 is the background and is never changed here. With background 12, entries equal to 12
    // become 0; with background 0, entries equal to 0 become on_black.
    const uint8_t background = image.byte(image.drawing_entry(0));
    for (int n = 1; n < 256; ++n) {
        if (image.byte(image.drawing_entry(n)) == background) {
            image.set_byte(image.drawing_entry(n), background != 0 ? 0 : on_black);
        }
    }
}

void copy_default_drawing_colors(DriverImage& image) {
    // Entry 0, the drawing background, is each caller's own business.
    for (int n = 1; n < 256; ++n) {
        image.set_byte(image.drawing_entry(n), default_drawing_colors[n]);
    }
}

void to_four_colors(DriverImage& image, size_t offset, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        image.set_byte(offset + i, four_color_value(image.byte(offset + i)));
    }
}

}  // namespace

void remap_to_4_colors(DriverImage& image) {
    to_four_colors(image, image.colors_ptr, field::graphics_background + 1);
    copy_default_drawing_colors(image);
    to_four_colors(image, image.drawing_entry(0), default_drawing_colors.size());
    separate_from_background(image, 15);
    to_four_colors(image, image.cursor_colors_ptr, block_size::cursor_colors);
    put_mode_row(image, image.palette_ptr, default_palette_4);
}

void remap_to_16_colors(DriverImage& image) {
    put_mode_row(image, image.colors_ptr, default_screen_colors);
    const size_t background_offset = image.colors_ptr + field::graphics_background;
    uint8_t background = 7;
    switch (image.byte(background_offset)) {
        case 0:
            background = 0;
            break;
        case 3:
            background = 5;
            break;
        case 12:
            background = 2;
            break;
        default:
            break;
    }
    image.set_byte(background_offset, background);
    image.set_byte(image.drawing_entry(0), background);
    copy_default_drawing_colors(image);
    separate_from_background(image, 7);
    put_mode_row(image, image.cursor_colors_ptr, default_cursor_colors);
    put_mode_row(image, image.palette_ptr, default_palette_16);
}

void edit_resolution(Installer& run) {
    TextConsole& console = run.console;
    DriverImage& image = run.image;
    print_heading(console, "                   Resolution Data");
    if (image.signature != signature_current) {
        console.pass_over(question_key::resolution, "the driver is of the older kind");
        return;
    }
    static constexpr const char* lines[] = {
        "            1.  640 x 480 by 16 colors\n", "            2.  752 x 410 by 16 colors\n",
        "            3.  640 x 350 by 16 colors\n", "            4.  720 x 540 by 16 colors\n",
        "            5.  800 x 600 by 16 colors\n",
    };
    static constexpr ModeMenu menu{question_key::resolution,
                                   "Current Resolution is:\n",
                                   "\n",
                                   lines,
                                   std::size(lines),
                                   mode_rows_16};
    // Only the low byte of the colours word decides, as before and after the copy.
    const uint8_t old_colors = image.resolution_colors_byte();
    if (const std::optional<size_t> row = ask_mode_row(run, menu, image.resolution_ptr)) {
        put_mode_row(image, image.resolution_ptr, mode_table_16[*row - 1]);
    }
    // Where nothing was copied (a resident copy, no row chosen) the colours are as they were.
    const uint8_t new_colors = image.resolution_colors_byte();
    if (run.selection == four_color_row && new_colors < old_colors) {
        remap_to_4_colors(image);
    } else if (new_colors > old_colors) {
        remap_to_16_colors(image);
    }
}

}  // namespace kormix
