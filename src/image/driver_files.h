#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kormix {

// A driver file opened for reading and writing at its start.
class DriverFile {
public:
    virtual ~DriverFile() = default;
    // Reads up to `length` bytes; the count read (0 at the end), or -1 on an error.
    virtual long read(uint8_t* buffer, size_t length) = 0;
    // Writes `length` bytes; the count written (less on a short write), or -1 on an error.
    virtual long write(const uint8_t* buffer, size_t length) = 0;
    // Makes what was written durable.
    virtual bool sync() = 0;
    virtual bool close() = 0;
};

// The file system as the driver file steps see it.
class DriverFiles {
public:
    virtual ~DriverFiles() = default;
    // Looks `name` up as a driver file: a regular file that opens for reading. On success, the
    // path of the file that was found, which may differ from `name` in letter case.
    virtual std::optional<std::string> find(const std::string& name) = 0;
    // Opens an existing file for reading and writing at its start, never creating or truncating
    // it; null when that fails.
    virtual std::unique_ptr<DriverFile> open_read_write(const std::string& path) = 0;
};

}  // namespace kormix
