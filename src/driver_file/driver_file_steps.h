#pragma once

#include "dialogue/installer.h"

namespace kormix {

constexpr const char* default_driver_name = "TARNWICK.COM ";

void ask_driver_name(Installer& run);
void load_driver(Installer& run);
void check_signature(Installer& run);
// Turns the header pointer words into the seven block offsets, and refuses a driver whose
// blocks do not lie inside the bytes read from the file.
void resolve_header(Installer& run);
void save_driver(Installer& run);

}  // namespace kormix
