#include "resident/resident_update.h"

namespace kormix {

void update_resident(Installer& run) {
    TextConsole& console = run.console;
    console.set_text_attribute(15);
    console.print_message("\nAutoCAD ADI driver was successfully modified!\n");
    console.set_text_attribute(7);
    console.print_message(" \n");
}

}  // namespace kormix
