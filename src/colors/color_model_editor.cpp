/*
 * Shows which colour model the drawing table follows and rebuilds that table for the model picked
 * from the menu. Only a 16-colour mode gets the menu; for others the question is passed over with
 * the colour count as the reason. Both rebuilds are given the background held in drawing entry 0.
 */
#include "colors/color_model_editor.h"

#include <string>

#include "colors/color_prompt.h"
#include "dialogue/prompts.h"
#include "dialogue/sections.h"
#include "modes/mode_tables.h"

namespace kormix {

// Works from the default table, not from the current entries, so values edited by hand are
// replaced; entries below first_drawing_color are left alone. With b at 4, a default of 4 is
// stored as 7 and stays distinct from the background.
void build_release_10_table(DriverImage& image, int16_t b) {
    // A colour equal to the background moves to 7, which the defaults never hold: on a
    // background of 7 nothing moves.
    for (int i = first_drawing_color; i < drawing_colors; ++i) {
        const uint8_t value = default_drawing_colors[i];
        image.set_byte(image.drawing_entry(i), value == b ? 7 : value);
    }
}

void edit_color_model(Installer& run) {
    DriverImage& image = run.image;
    TextConsole& console = run.console;
    if (image.resolution_colors_byte() != 16) {
        const std::string reason =
            "the mode has " + std::to_string(image.resolution_colors_byte()) + " colours, not 16";
        console.pass_over(question_key::color_model, reason.c_str());
        return;
    }
    print_heading(console, "                   AutoCAD Color Model ", " \n");
    console.print_message("Current AutoCAD Color Model is: \n");
    console.print_message(" \n");
    if (is_release_10_model(image)) {
        console.print_message("            0.  Release 10 color model \n");
    } else {
        console.print_message("            0.  Release  9 color model \n");
    }
    console.print_message(" \n");
    console.print_message("Available Color Model are: \n");
    console.print_message(" \n");
    console.print_message("            1.  Release  9 color model \n");
    console.print_message("            2.  Release 10 color model \n");
    console.print_message(" \n");
    // The stored selection goes in with the question and the answer replaces it, so the choice
    // remains in run afterwards.
    run.selection = ask_selection(run, question_key::color_model, run.selection);

    const int16_t background = image.byte(image.drawing_entry(0));
    switch (run.selection) {
        case 1:
            // A table already in the Release 9 model keeps any entries edited by hand.
            if (is_release_10_model(image)) {
                build_release_9_table(image, background);
            }
            break;
        case 2:
            build_release_10_table(image, background);
            break;
        // Any other selection leaves the table as it is.
        default:
            break;
    }
}

}  // namespace kormix
