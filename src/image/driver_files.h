#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kormix {

// A driver file opened at its start, for reading and writing, or for reading only (where every
// write fails).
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
    // Opens an existing file for reading only, so that a view of a file that may not be written
    // works and cannot change it; null when that fails.
    virtual std::unique_ptr<DriverFile> open_read_only(const std::string& path) = 0;
    // Puts a copy of the whole file at `path` in place at `copy_path`, in the same folder: written
    // under a temporary name, made durable and renamed over `copy_path`, so an earlier copy there
    // gives way only to a complete one. `path` itself is only read. False when any of it fails;
    // then `copy_path` is as it was.
    virtual bool save_copy(const std::string& path, const std::string& copy_path) = 0;
};

}  // namespace kormix
