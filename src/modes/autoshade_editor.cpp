/*
 * Runs the AutoShade resolution question from start to end. It first shows the mode now in force,
 * then asks for a row and copies that row's bytes into the driver image in memory. An older driver
 * or an active resident copy ends it before the question, and the question is then reported to the
 * console as passed over.
 */
#include "modes/autoshade_editor.h"

#include "dialogue/prompts.h"
#include "dialogue/sections.h"
#include "modes/mode_line.h"
#include "modes/mode_tables.h"
#include "modes/resolution_screen.h"

namespace kormix {

void edit_autoshade_resolution(Installer& run) {
    DriverImage& image = run.image;
    TextConsole& console = run.console;
    if (image.signature != signature_current) {
        console.pass_over(question_key::autoshade, "the driver is of the older kind");
        return;
    }
    print_heading(console, "      AutoShade 256 Color Rendering Display Resolution", " \n");

    // Unless the driver says it renders with its own record, AutoShade uses the 16-colour mode.
    const bool own_record = image.byte(image.vector_ptr + field::autoshade_select) == 1;
    // With any select byte other than 1 the line describes the 16-colour resolution record
    // instead.
    const size_t shown = own_record ? image.autoshade_ptr : image.resolution_ptr;
    console.print_message("Current AutoShade Resolution is:\n");
    console.print_message(" \n");
    print_mode_line(run, 0, shown);
    console.print_message(" \n");
    if (run.memory_driver_active) {
        refuse_resolution_change(run);
        console.pass_over(question_key::autoshade, "a resident copy is active");
        return;
    }
    print_available_resolutions_heading(run);
    console.print_message("            1.  320 x 200 by 256 colors\n");
    console.print_message("            2.  640 x 400 by 256 colors\n");
    console.print_message(" \n");

    // The previous selection goes in with the question and the answer replaces it, so the value
    // carries over from one question to the next.
    run.selection = ask_selection(run, question_key::autoshade, run.selection);
    const int16_t row = run.selection;
    if (row >= 1 && row <= mode_rows_256) {
        const ModeRow256& bytes = mode_table_256[static_cast<size_t>(row - 1)];
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The AutoShade record is the target even when the line above described the resolution
            // record.
            image.set_byte(image.autoshade_ptr + i, bytes[i]);
        }
    }
}

}  // namespace kormix
