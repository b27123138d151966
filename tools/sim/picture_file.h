#pragma once

#include <optional>
#include <string>

#include "image/driver_files.h"

namespace kormix {

// The identity of the file at `path`, through its name; none when nothing can be looked at there.
std::optional<FileIdentity> identity_of(const std::string& path);

// Writes `picture` as the whole file at `path`, created when missing. The file is opened before
// it is emptied, so that what is compared with `driver` and `memory` (either may be null) is the
// very file to be written; it is refused, untouched, when it is one of them. On failure `problem`
// says why.
bool write_picture_file(const std::string& path, const std::string& picture,
                        const FileIdentity* driver, const FileIdentity* memory,
                        std::string& problem);

}  // namespace kormix
