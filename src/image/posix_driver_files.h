/*
 * Finds a driver file by name and opens one for reading and writing on POSIX.
 */
#pragma once

#include "image/driver_files.h"

namespace kormix {

class PosixDriverFiles : public DriverFiles {
public:
    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
};

}  // namespace kormix
