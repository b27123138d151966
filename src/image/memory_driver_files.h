#pragma once

#include <map>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// Driver files held in memory, for tests and fuzzing. Every operation can be told to fail, so the
// driver file steps' handling of each failure can be shown without touching a disk.
class MemoryDriverFiles : public DriverFiles {
public:
    struct Faults {
        bool find = false;         // the existence test finds nothing
        int fail_open = 0;         // the n-th open for reading and writing fails (1 load, 2 save)
        bool read = false;         // reads fail
        bool write = false;        // writes fail, writing nothing
        bool short_write = false;  // writes put half their bytes, then report the short count
        bool sync = false;         // the flush to disk fails
        int fail_close = 0;        // the n-th close fails (1 load, 2 save)
        bool read_only_open = false;  // opens for reading only fail
        bool copy = false;            // save_copy fails, leaving the copy as it was
    };

    // Folders are the parts of a path up to its last '/'.
    void add_file(const std::string& path, std::vector<uint8_t> bytes, bool readable = true,
                  bool writable = true);
    const std::vector<uint8_t>& contents(const std::string& path) const;
    bool has_file(const std::string& path) const { return files_.count(path) != 0; }

    Faults faults;
    int opens() const { return opens_; }
    int writes() const { return writes_; }
    int read_only_opens() const { return read_only_opens_; }

    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    bool save_copy(const std::string& path, const std::string& copy_path) override;

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        bool readable = true;
        bool writable = true;
    };
    class File;

    std::map<std::string, Entry> files_;
    int opens_ = 0;
    int closes_ = 0;
    int writes_ = 0;
    int read_only_opens_ = 0;
};

}  // namespace kormix
