#pragma once

#include "dialogue/installer.h"
#include "image/driver_image.h"

namespace kormix {

// Shows the current 16-colour resolution and copies the chosen row of mode_table_16 into the
// resolution ModeRecord; a change between 16 and 4 colours re-maps the colour settings.
void edit_resolution(Installer& run);

// The colour settings of a 16-colour mode made fit for the 4-colour mode: screen colours and
// cursor colours converted, the drawing colours reset to the defaults in four colours, the
// 4-colour palette.
void remap_to_4_colors(DriverImage& image);

// The colour settings reset for a 16-colour mode, keeping only the graphics area background
// (converted back from four colours) as the drawing background.
void remap_to_16_colors(DriverImage& image);

}  // namespace kormix
