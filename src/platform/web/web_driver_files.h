#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/memory_driver_files.h"

namespace kormix {

// The driver files as bytes in memory, taken from the host as the run looks names up: the page's
// dropped file, or the files of a folder on the disk under node. Every open, read, write and copy
// is the in-memory files' own; only `put_back` hands the host what changed, once the run is over.
class WebDriverFiles : public DriverFiles {
public:
    std::optional<std::string> find(const std::string& name) override;
    std::unique_ptr<DriverFile> open_read_write(const std::string& path) override;
    std::unique_ptr<DriverFile> open_read_only(const std::string& path) override;
    std::unique_ptr<DriverFile> open_to_lock(const std::string& path) override;
    NameStatus look_at(const std::string& name) override;
    bool save_copy(DriverFile& from, const std::string& copy_path) override;

    // Gives the host each file whose bytes changed, over the same file, and each new one (a
    // backup), put in place whole. False when the host could not take one of them; `problem`
    // then names it.
    bool put_back(std::string& problem);

private:
    // Takes from the host the files of the folder `name` is in that `name` could mean.
    void take_candidates(const std::string& name);
    void note_failure();

    MemoryDriverFiles memory_;
    std::set<std::string> folders_taken_;
    struct Taken {
        std::vector<uint8_t> bytes;  // as the host gave it
        uint64_t inode = 0;          // of the file in memory, which a copy put in place changes
    };
    std::map<std::string, Taken> taken_;
};

}  // namespace kormix
