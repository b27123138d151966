#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Asks for the number of command prompt lines, unless the memory driver is active.
void edit_configuration_data(Installer& run);

}  // namespace kormix
