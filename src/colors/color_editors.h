#pragma once

#include <cstddef>

#include "colors/screen_colors.h"
#include "dialogue/installer.h"

namespace kormix {

// In the 4-colour mode the colour indexes 0 to 3 live in these palette registers.
constexpr size_t four_color_palette_registers[] = {0, 1, 4, 5};

// The screen colours, the palette and the 256 drawing colours, each section behind a yes/no
// question; only for a driver of the current kind.
void edit_colors(Installer& run);

}  // namespace kormix
