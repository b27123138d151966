#include "colors/color_editors.h"

#include <cstdio>
#include <iterator>

#include "colors/color_prompt.h"
#include "colors/hex_value_prompt.h"
#include "dialogue/prompts.h"
#include "dialogue/sections.h"

namespace kormix {

const ScreenColorPrompt screen_color_prompts[screen_color_count] = {
    {"graphics-background", "      Enter Graphics Area Background   ", ScreenBlock::colors,
     field::graphics_background, false},
    {"border", "      Enter Border Color               ", ScreenBlock::colors, 13, false},
    {"cursor", "      Enter Cursor Color               ", ScreenBlock::cursor_colors, 1, false},
    {"grid-dot", "      Enter Grid Dot Color             ", ScreenBlock::cursor_colors, 2, false},
    {"xor", "      Enter XOR (dragging) Color       ", ScreenBlock::cursor_colors, 3, false},
    {"menu-highlight", "      Enter Screen Menu Highligh Color ", ScreenBlock::cursor_colors, 0,
     true},
    {"text-background", "      Enter Text Background Color      ", ScreenBlock::colors, 15, false},
    {"text-foreground", "      Enter Text Foreground Color      ", ScreenBlock::colors, 14, true},
    {"alert-background", "      Enter Alert Box Background       ", ScreenBlock::colors, 12, false},
    {"alert-foreground", "      Enter Alert Box Foreground       ", ScreenBlock::colors, 11, false},
    {"alert-border", "      Enter Alert Box Border           ", ScreenBlock::colors, 10, true},
    {"menu-bar-background", "      Enter Menu Bar Background        ", ScreenBlock::colors, 9,
     false},
    {"menu-bar-foreground", "      Enter Menu Bar Foreground        ", ScreenBlock::colors, 8,
     false},
    {"menu-bar-border", "      Enter Menu Bar Border            ", ScreenBlock::colors, 7, true},
    {"popup-background", "      Enter Pop-Up Menu Background     ", ScreenBlock::colors, 6, false},
    {"popup-foreground", "      Enter Pop-Up Menu Foreground     ", ScreenBlock::colors, 5, false},
    {"popup-border", "      Enter Pop-Up Menu Border         ", ScreenBlock::colors, 4, true},
    {"dialog-background", "      Enter Dialog Box Background      ", ScreenBlock::colors, 3, false},
    {"dialog-foreground", "      Enter Dialog Box Foreground      ", ScreenBlock::colors, 2, false},
    {"dialog-border", "      Enter Dialog Box Border          ", ScreenBlock::colors, 1, false},
    {"dialog-line", "      Enter Dialog Line Drawing Color  ", ScreenBlock::colors, 0, false},
};

namespace {

void print_blank_line(TextConsole& console) {
    console.print_message(" \n");
}

void ask_screen_color(Installer& run, ColorRole role, const ScreenColorPrompt& prompt) {
    const DriverImage& image = run.image;
    ask_color_value(run, role, prompt.label, screen_color_offset(image, prompt));
    if (prompt.blank_line_after) {
        print_blank_line(run.console);
    }
}

void edit_screen_colors(Installer& run) {
    print_heading(run.console, "                 Edit Screen Colors");
    ask_screen_color(run, ColorRole::graphics_background, screen_color_prompts[0]);
    for (size_t i = 1; i < screen_color_count; ++i) {
        ask_screen_color(run, ColorRole::ordinary_value, screen_color_prompts[i]);
    }
    run.console.print_message("\n");
}

void edit_palette_colors(Installer& run) {
    const DriverImage& image = run.image;
    print_heading(run.console, "                 Edit Palette Colors");
    char label[64];
    switch (image.resolution_colors_byte()) {
        case 16:
            for (int i = 0; i < 16; ++i) {
                std::snprintf(label, sizeof label, "      Enter palette color index %2d in Hex   ",
                              i);
                ask_hex_value(run, label, image.palette_ptr + static_cast<size_t>(i));
            }
            break;
        case 4:
            for (int k = 0; k < 4; ++k) {
                std::snprintf(label, sizeof label, "      Enter color index %2d in Hex   ", k);
                ask_hex_value(
                    run, label,
                    image.palette_ptr + four_color_palette_registers[static_cast<size_t>(k)]);
            }
            break;
        default:
            break;
    }
}

void edit_drawing_colors(Installer& run) {
    TextConsole& console = run.console;
    const DriverImage& image = run.image;
    print_heading(console, "                 Edit 256 Color Table Values");
    ask_color_value(run, ColorRole::drawing_background, "      Enter drawing Background color ",
                    image.drawing_entry(0));
    print_blank_line(console);
    char label[64];
    for (int n = 1; n < 256; ++n) {
        if (n % 10 == 0) {
            print_blank_line(console);
        }
        std::snprintf(label, sizeof label, "      Enter drawing color %-3d ", n);
        ask_color_value(run, ColorRole::ordinary_value, label, image.drawing_entry(n));
    }
}

}  // namespace

void edit_colors(Installer& run) {
    TextConsole& console = run.console;
    console.print_message("\n");
    if (run.image.signature != signature_current) {
        return;
    }
    console.print_message("Do you want to modify the Screen Colors [N] ? ");
    if (ask_yes_no(run)) {
        edit_screen_colors(run);
    }
    console.print_message("\n");
    console.print_message("Do you want to modify the Palette Colors [N] ? ");
    if (ask_yes_no(run)) {
        edit_palette_colors(run);
    }
    console.print_message("\n");
    console.print_message("Do you want to modify the 256 Color Settings [N] ? ");
    if (ask_yes_no(run)) {
        edit_drawing_colors(run);
    }
}

}  // namespace kormix
