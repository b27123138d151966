#include "modes/mode_menu.h"

#include "dialogue/prompts.h"
#include "dialogue/sections.h"
#include "modes/mode_line.h"

namespace kormix {

namespace {

// The warning, then a key wait whose prompt is blanked afterwards, leaving the cursor on that row.
void refuse_resolution_change(Installer& run) {
    TextConsole& console = run.console;
    print_warning(console, "Memory driver active, resolution cannot be changed.\n");
    console.print_message(" \n");
    console.print_message("Press any key to continue...");
    console.wait_for_key();
    // 31 blanks cover the 28-character prompt.
    console.print_message("\r                               ");
}

}  // namespace

std::optional<size_t> ask_mode_row(Installer& run, const ModeMenu& menu, size_t record) {
    TextConsole& console = run.console;
    console.print_message("%s", menu.current);
    console.print_message(" \n");
    print_mode_line(run, 0, record);
    console.print_message("%s", menu.spacing);
    if (run.memory_driver_active) {
        refuse_resolution_change(run);
        console.pass_over(menu.key, "a resident copy is active");
        return std::nullopt;
    }
    console.print_message("Available Resolutions are:\n");
    console.print_message("\n");
    for (size_t i = 0; i < menu.line_count; ++i) {
        console.print_message("%s", menu.lines[i]);
    }
    console.print_message("%s", menu.spacing);
    run.selection = ask_selection(run, menu.key, run.selection);
    const int16_t row = run.selection;
    if (row < 1 || row > menu.rows) {
        return std::nullopt;
    }
    return static_cast<size_t>(row);
}

}  // namespace kormix
