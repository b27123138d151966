#pragma once

#include <string>

#include "dialogue/installer.h"

namespace kormix {

// The backup's name beside the driver: its extension replaced by ".BAK", or ".BAK" added to a
// name without one.
std::string backup_name(const std::string& path);

// Whether a name ends in ".BAK", in any letter case: such a driver would be its own backup.
bool is_backup_name(const std::string& path);

// Saves the driver file's whole content, as it stands before the save, as its backup. Stops the
// run, the driver file untouched, when the backup cannot be written whole.
void back_up_driver(Installer& run);

}  // namespace kormix
