/*
 * Asks for the colours of a driver of the current kind, section by section. Control enters at
 * edit_colors, where each yes/no answer decides only its own section, in the order screen,
 * palette, drawing. Each colour question carries a key, a label and the place in the driver image
 * that its value belongs to. Keys that do not apply to the driver or its mode are handed to
 * pass_over with a reason instead of being asked.
 */
#include "colors/color_editors.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "colors/color_prompt.h"
#include "colors/hex_value_prompt.h"
#include "colors/screen_colors.h"
#include "dialogue/prompts.h"
#include "dialogue/sections.h"

namespace kormix {

namespace {

void print_blank_line(TextConsole& console) {
    console.print_message(" \n");
}

void ask_screen_color(Installer& run, ColorRole role, const ScreenColorPrompt& prompt) {
    ask_color_value(run, role, prompt.key, prompt.label, screen_color_offset(run.image, prompt));
    if (prompt.blank_line_after) {
        print_blank_line(run.console);
    }
}

void edit_screen_colors(Installer& run) {
    print_heading(run.console, "                 Edit Screen Colors");
    // Entry 0 of the prompt table is asked in the graphics background role and the loop below
    // starts at 1, so that entry has to stay first if the table is reordered.
    ask_screen_color(run, ColorRole::graphics_background, screen_color_prompts[0]);
    for (size_t i = 1; i < std::size(screen_color_prompts); ++i) {
        ask_screen_color(run, ColorRole::ordinary_value, screen_color_prompts[i]);
    }
    run.console.print_message("\n");
}

void edit_palette_colors(Installer& run) {
    const DriverImage& image = run.image;
    print_heading(run.console, "                 Edit Palette Colors");
    char label[64];
    char key[16];
    constexpr int registers = static_cast<int>(block_size::palette);
    constexpr int four_color_indexes = static_cast<int>(std::size(four_color_palette_registers));
    switch (image.resolution_colors_byte()) {
        case 16:
            for (int i = 0; i < registers; ++i) {
                std::snprintf(label, sizeof label, "      Enter palette color index %2d in Hex   ",
                              i);
                std::snprintf(key, sizeof key, "%s.%d", question_key::palette_section, i);
                ask_hex_value(run, key, label, image.palette_ptr + static_cast<size_t>(i));
            }
            break;
        case 4:
            for (int k = 0; k < four_color_indexes; ++k) {
                std::snprintf(label, sizeof label, "      Enter color index %2d in Hex   ", k);
                std::snprintf(key, sizeof key, "%s.%d", question_key::palette_section, k);
                // The key and label count colour indexes, while the place comes from the register
                // table: index 2 is asked under a key ending in .2 but addresses palette_ptr + 4.
                ask_hex_value(run, key, label, image.palette_ptr + four_color_palette_registers[k]);
            }
            // These are the keys that only the 16-colour branch asks. They are question numbers,
            // not registers, so key 4 is passed over here although register 4 was asked above as
            // index 2.
            for (int i = four_color_indexes; i < registers; ++i) {
                std::snprintf(key, sizeof key, "%s.%d", question_key::palette_section, i);
                run.console.pass_over(key, "the mode has 4 colours");
            }
            break;
        default: {
            const std::string reason = "the mode has " +
                                       std::to_string(image.resolution_colors_byte()) +
                                       " colours, so the palette section asks nothing";
            run.console.pass_over("palette.", reason.c_str());
            break;
        }
    }
}

void edit_drawing_colors(Installer& run) {
    TextConsole& console = run.console;
    const DriverImage& image = run.image;
    print_heading(console, "                 Edit 256 Color Table Values");
    ask_color_value(run, ColorRole::drawing_background, question_key::drawing_background,
                    "      Enter drawing Background color ", image.drawing_entry(0));
    print_blank_line(console);
    char label[64];
    char key[16];
    char drawing_key_prefix[16];
    std::snprintf(drawing_key_prefix, sizeof drawing_key_prefix, "%s.",
                  question_key::drawing_section);
    // The background was asked above under its own key, so the loop covers the numbered colours
    // only, with a blank line ahead of 10, 20 and so on.
    for (int n = first_drawing_color; n < drawing_colors; ++n) {
        if (n % 10 == 0) {
            print_blank_line(console);
        }
        // Padding the number to three columns lines the answers up: 7 is followed by two spaces,
        // while 255 fills the width. The label is then 29 characters long, so the space added next
        // and the NUL fit in its 64.
        put_numbered(label, "      Enter drawing color ", n, 3);
        std::strcat(label, " ");
        // No width is given here, since padding would put spaces inside the key after a short
        // number.
        put_numbered(key, drawing_key_prefix, n);
        ask_color_value(run, ColorRole::ordinary_value, key, label, image.drawing_entry(n));
    }
}

}  // namespace

void edit_colors(Installer& run) {
    TextConsole& console = run.console;
    console.print_message("\n");
    // The kind is checked before the first yes/no question, so a driver of the older kind is asked
    // nothing and all three sections are passed over.
    if (run.image.signature != signature_current) {
        for (const char* section : {"screen.", "palette.", "drawing."}) {
            console.pass_over(
                section, "the driver is of the older kind, whose colour sections are not asked");
        }
        return;
    }
    console.print_message("Do you want to modify the Screen Colors [N] ? ");
    if (ask_yes_no(run, question_key::screen_section)) {
        edit_screen_colors(run);
    }
    console.print_message("\n");
    console.print_message("Do you want to modify the Palette Colors [N] ? ");
    if (ask_yes_no(run, question_key::palette_section)) {
        edit_palette_colors(run);
    }
    console.print_message("\n");
    console.print_message("Do you want to modify the 256 Color Settings [N] ? ");
    if (ask_yes_no(run, question_key::drawing_section)) {
        edit_drawing_colors(run);
    }
}

}  // namespace kormix
