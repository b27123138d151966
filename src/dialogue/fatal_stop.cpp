/*
 * Shows the message first, then leaves by throwing, so it never returns.
 */
#include "dialogue/installer.h"

namespace kormix {

void fatal_stop(Installer& run, const char* message) {
    run.console.print_message("\n%s\n", message);
    throw FatalStop{message};
}

}  // namespace kormix
