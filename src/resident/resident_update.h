#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Announces the successful modification, then copies the settings into a resident copy of the
// driver where one is found through the interrupt vector.
void update_resident(Installer& run);

}  // namespace kormix
