/*
 * Prints the text both resolution editors share: the heading above the menu, and the refusal shown
 * in place of the menu while the memory driver is active.
 */
#include "modes/resolution_screen.h"

#include "dialogue/sections.h"

namespace kormix {

void refuse_resolution_change(Installer& run) {
    TextConsole& console = run.console;
    print_warning(console, "Memory driver active, resolution cannot be changed.\n");
    console.print_message(" \n");
    console.print_message("Press any key to continue...");
    // The wait keeps the warning in view until a key comes; which key it was makes no difference.
    console.wait_for_key();
    // 31 blanks cover the 28-character prompt.
    console.print_message("\r                               ");
}

void print_available_resolutions_heading(Installer& run) {
    run.console.print_message("Available Resolutions are:\n");
    run.console.print_message("\n");
}

}  // namespace kormix
