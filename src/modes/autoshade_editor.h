#pragma once

#include "dialogue/installer.h"

namespace kormix {

// Shows the resolution AutoShade renders in and copies the chosen row of mode_table_256 into
// the AutoShade ModeRecord. Nothing else changes.
void edit_autoshade_resolution(Installer& run);

}  // namespace kormix
