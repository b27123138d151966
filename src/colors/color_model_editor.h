#pragma once

#include <cstdint>

#include "dialogue/installer.h"

namespace kormix {

// Entries 1 to 255 become the default drawing colours, those equal to the background b becoming
// 0 (b 7) or 7.
void build_release_10_table(DriverImage& image, int16_t b);

// Shows the colour model of the drawing colour table and rebuilds it in the model chosen; only in
// 16-colour modes.
void edit_color_model(Installer& run);

}  // namespace kormix
