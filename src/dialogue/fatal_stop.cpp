#include "dialogue/installer.h"

namespace kormix {

void fatal_stop(Installer& run, const char* message) {
    run.console.print_stop(message);
    throw FatalStop{message};
}

}  // namespace kormix
