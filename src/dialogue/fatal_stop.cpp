/*
 * Prints the fatal message first, then throws it to end the run.
 */
#include "dialogue/installer.h"

namespace kormix {

void fatal_stop(Installer& run, const char* message, bool not_a_driver) {
    run.console.print_stop(message);
    throw FatalStop{message, not_a_driver};
}

}  // namespace kormix
