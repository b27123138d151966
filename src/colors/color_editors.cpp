#include "colors/color_editors.h"

#include <cstdio>
#include <iterator>

#include "colors/color_prompt.h"
#include "colors/hex_value_prompt.h"
#include "dialogue/prompts.h"
#include "dialogue/sections.h"

namespace kormix {

namespace {

enum class ScreenBlock { colors, cursor_colors };

struct ScreenColorPrompt {
    const char* label;
    ScreenBlock block;
    size_t offset;
    bool blank_line_after;
};

// In the order asked; the graphics area background comes first and is the one background.
const ScreenColorPrompt screen_color_prompts[] = {
    {"      Enter Graphics Area Background   ", ScreenBlock::colors, field::graphics_background,
     false},
    {"      Enter Border Color               ", ScreenBlock::colors, 13, false},
    {"      Enter Cursor Color               ", ScreenBlock::cursor_colors, 1, false},
    {"      Enter Grid Dot Color             ", ScreenBlock::cursor_colors, 2, false},
    {"      Enter XOR (dragging) Color       ", ScreenBlock::cursor_colors, 3, false},
    {"      Enter Screen Menu Highligh Color ", ScreenBlock::cursor_colors, 0, true},
    {"      Enter Text Background Color      ", ScreenBlock::colors, 15, false},
    {"      Enter Text Foreground Color      ", ScreenBlock::colors, 14, true},
    {"      Enter Alert Box Background       ", ScreenBlock::colors, 12, false},
    {"      Enter Alert Box Foreground       ", ScreenBlock::colors, 11, false},
    {"      Enter Alert Box Border           ", ScreenBlock::colors, 10, true},
    {"      Enter Menu Bar Background        ", ScreenBlock::colors, 9, false},
    {"      Enter Menu Bar Foreground        ", ScreenBlock::colors, 8, false},
    {"      Enter Menu Bar Border            ", ScreenBlock::colors, 7, true},
    {"      Enter Pop-Up Menu Background     ", ScreenBlock::colors, 6, false},
    {"      Enter Pop-Up Menu Foreground     ", ScreenBlock::colors, 5, false},
    {"      Enter Pop-Up Menu Border         ", ScreenBlock::colors, 4, true},
    {"      Enter Dialog Box Background      ", ScreenBlock::colors, 3, false},
    {"      Enter Dialog Box Foreground      ", ScreenBlock::colors, 2, false},
    {"      Enter Dialog Box Border          ", ScreenBlock::colors, 1, false},
    {"      Enter Dialog Line Drawing Color  ", ScreenBlock::colors, 0, false},
};

// In the 4-colour mode the colour indexes 0 to 3 live in these palette registers.
constexpr size_t four_color_palette_registers[] = {0, 1, 4, 5};

void print_blank_line(TextConsole& console) {
    console.print_message(" \n");
}

void ask_screen_color(Installer& run, ColorRole role, const ScreenColorPrompt& prompt) {
    const DriverImage& image = run.image;
    const size_t base =
        prompt.block == ScreenBlock::colors ? image.colors_ptr : image.cursor_colors_ptr;
    ask_color_value(run, role, prompt.label, base + prompt.offset);
    if (prompt.blank_line_after) {
        print_blank_line(run.console);
    }
}

void edit_screen_colors(Installer& run) {
    print_heading(run.console, "                 Edit Screen Colors");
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
                ask_hex_value(run, label, image.palette_ptr + four_color_palette_registers[k]);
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
