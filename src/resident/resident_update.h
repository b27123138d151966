#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Announces the successful modification, then copies the settings into a resident copy of the
// driver where one is found through the interrupt vector.
void update_resident(Installer& run);

// Whether a resident copy is found through the interrupt vector and holds, where an update would
// copy the settings, other bytes than the image: a run that leaves the file as it was still
// brings such a copy up to date, as the dialogue's save and update would.
bool resident_copy_differs(Installer& run);

// The update of a resident copy found through the vector, said as the dialogue says it, without
// the success line of a save; nothing when no copy is found.
void update_resident_copy(Installer& run);

}  // namespace kormix
