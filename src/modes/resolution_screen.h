#pragma once

#include "dialogue/installer.h"

namespace kormix {

// The pieces the two resolution editors show alike.

// While the resident driver is active its mode cannot change under it: the warning, then a key
// wait whose prompt is blanked afterwards, leaving the cursor on that row.
void refuse_resolution_change(Installer& run);

// The line that opens each menu of modes, and the empty line after it.
void print_available_resolutions_heading(Installer& run);

}  // namespace kormix
