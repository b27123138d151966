#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dialogue/installer.h"

namespace kormix {

// One line describing the ModeRecord at `record_offset` of the image: ten blanks, the item
// number, the description, a line break.
void print_mode_line(Installer& run, int16_t item_number, size_t record_offset);

// Size and colour count of the record, with the 512K note where the mode needs it, as the mode
// line shows them.
std::string mode_description(const DriverImage& image, size_t record_offset);

// Size and colour count of the record, with the 512K note where the mode needs it; switches the
// attribute to 7 and leaves it there. No line break.
void print_mode_description(Installer& run, size_t record_offset);

}  // namespace kormix
