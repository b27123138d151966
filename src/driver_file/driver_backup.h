#pragma once

#include <optional>
#include <string>

#include "dialogue/installer.h"

namespace kormix {

// The backup's name beside the driver, by this platform's rules for paths: the file's extension
// replaced by ".BAK", or ".BAK" added to a name without one, in lower case for a name written in
// lower case. Where the system drops a name's trailing dots and blanks, so does this.
std::string backup_name(const std::string& path);

// Whether a name has the extension ".BAK", in any letter case: such a driver would be its own
// backup.
bool is_backup_name(const std::string& path);

// Refuses, before any question, a backup that would land on the driver itself (another name of
// the same file) or on something that is no file, such as a folder.
void check_backup_place(Installer& run);

// Puts the whole driver file, read through `file` (the save's own open of it, checked unchanged
// since the load), beside it as its backup, and keeps the line that tells of it in
// `run.backup_note` for after the save. When the backup cannot be written whole, returns what to
// say (any earlier backup is as it was), for the save to stop with once it has let the file go.
std::optional<std::string> back_up_driver(Installer& run, DriverFile& file);

}  // namespace kormix
