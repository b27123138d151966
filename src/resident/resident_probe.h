#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Looks through the driver file's interrupt vector, as loaded, for a resident copy of the current
// kind and records whether that copy is active. Prints nothing.
void probe_resident(Installer& run);

}  // namespace kormix
