#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// The identity of the file at `path`, through its name; none when nothing can be looked at there.
std::optional<FileIdentity> identity_of(const std::string& path);

// A file of the run that the picture must never take the place of, and what to call it.
struct KeptFile {
    FileIdentity identity;
    std::string what;  // "driver file", "memory file", "backup"
};

// Writes `picture` as the whole file at `path`: into a new file in the same folder, which then
// takes the name at once, so that the name holds the old picture or the new one, never a part.
// Refused, nothing touched, when `path` names something other than a regular file (nothing there
// is opened, so a FIFO never blocks the run) or one of `kept`. On failure `problem` says why.
bool write_picture_file(const std::string& path, const std::string& picture,
                        const std::vector<KeptFile>& kept, std::string& problem);

}  // namespace kormix
