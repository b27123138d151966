#pragma once

#include "dialogue/installer.h"

namespace kormix {

// The screen colours, the palette and the 256 drawing colours, each section behind a yes/no
// question; only for a driver of the current kind.
void edit_colors(Installer& run);

}  // namespace kormix
