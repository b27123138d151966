/*
 * Asks for the main resolution and keeps the colour settings in step with it. edit_resolution
 * notes the colour count of the record, copies the chosen row over it and compares the new count
 * with the old. A drop to the 4-colour row or a rise in colours then runs one of the two remap
 * functions, which rewrite the screen, drawing, cursor and palette blocks of the same image. In
 * both remaps drawing entry 0 must hold its final value before the other entries are compared with
 * it.
 */
#include "modes/resolution_editor.h"

#include "dialogue/prompts.h"
#include "dialogue/sections.h"
#include "modes/mode_line.h"
#include "modes/mode_tables.h"
#include "modes/resolution_screen.h"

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

template <size_t N>
void copy_bytes(DriverImage& image, size_t offset, const std::array<uint8_t, N>& bytes) {
    // The array's own length sets how many bytes are overwritten: 14 for a resolution row, 16 for
    // a palette.
    for (size_t i = 0; i < N; ++i) {
        image.set_byte(offset + i, bytes[i]);
    }
}

void to_four_colors(DriverImage& image, size_t offset, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        image.set_byte(offset + i, four_color_value(image.byte(offset + i)));
    }
}

}  // namespace

void remap_to_4_colors(DriverImage& image) {
    // The count is one more than the field's offset, so the graphics background is converted too.
    to_four_colors(image, image.colors_ptr, field::graphics_background + 1);
    copy_default_drawing_colors(image);
    // This run starts at entry 0, which the defaults skipped, so the drawing background keeps its
    // own colour, converted, while the others become converted defaults.
    to_four_colors(image, image.drawing_entry(0), default_drawing_colors.size());
    // This has to follow the conversion, which can make different colours equal: 1 and 5 share
    // their two low bits and so become one value.
    separate_from_background(image, 15);
    to_four_colors(image, image.cursor_colors_ptr, block_size::cursor_colors);
    copy_bytes(image, image.palette_ptr, default_palette_4);
}

void remap_to_16_colors(DriverImage& image) {
    copy_bytes(image, image.colors_ptr, default_screen_colors);
    const size_t background_offset = image.colors_ptr + field::graphics_background;
    uint8_t background = 7;
    // A background of 0 stays 0, 3 becomes 5 and 12 becomes 2; 15 and any other value give the 7
    // set above.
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
    // Entry 0 was set above, so the defaults are checked against the new background: with 5,
    // entries equal to 5 become 0, and with 0, entries equal to 0 become 7.
    separate_from_background(image, 7);
    copy_bytes(image, image.cursor_colors_ptr, default_cursor_colors);
    copy_bytes(image, image.palette_ptr, default_palette_16);
}

void edit_resolution(Installer& run) {
    TextConsole& console = run.console;
    DriverImage& image = run.image;
    print_heading(console, "                   Resolution Data");
    if (image.signature != signature_current) {
        console.pass_over(question_key::resolution, "the driver is of the older kind");
        return;
    }
    console.print_message("Current Resolution is:\n");
    console.print_message(" \n");
    print_mode_line(run, 0, image.resolution_ptr);
    console.print_message("\n");
    if (run.memory_driver_active) {
        refuse_resolution_change(run);
        console.pass_over(question_key::resolution, "a resident copy is active");
        return;
    }
    print_available_resolutions_heading(run);
    console.print_message("            1.  640 x 480 by 16 colors\n");
    console.print_message("            2.  752 x 410 by 16 colors\n");
    console.print_message("            3.  640 x 350 by 16 colors\n");
    console.print_message("            4.  720 x 540 by 16 colors\n");
    console.print_message("            5.  800 x 600 by 16 colors\n");
    console.print_message("\n");

    // Only the low byte of the colours word decides, as before and after the copy.
    const uint8_t old_colors = image.resolution_colors_byte();
    run.selection = ask_selection(run, question_key::resolution, run.selection);
    const int16_t row = run.selection;
    // An answer outside 1 to 7 leaves the record alone, so both colour counts match and no remap
    // runs.
    if (row >= 1 && row <= mode_rows_16) {
        copy_bytes(image, image.resolution_ptr, mode_table_16[static_cast<size_t>(row - 1)]);
    }
    const uint8_t new_colors = image.resolution_colors_byte();
    // Going from 16 to 4 colours through row 6 takes the first branch and from 4 to 16 the second.
    // Equal counts, as when row 6 is chosen again, keep the user's colours.
    if (row == four_color_row && new_colors < old_colors) {
        remap_to_4_colors(image);
    } else if (new_colors > old_colors) {
        remap_to_16_colors(image);
    }
}

}  // namespace kormix
