#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/driver_files.h"

namespace kormix {

// The file that holds a simulated PC's first megabyte between runs.
class MemoryImageFile {
public:
    virtual ~MemoryImageFile() = default;
    // Reads the whole image, which must be exactly FlatMemory::size bytes. On failure `problem`
    // says what is wrong, and the file is left as it was.
    virtual bool load(std::vector<uint8_t>& bytes, std::string& problem) = 0;
    // Writes the whole image back over the file, unless the file is no longer the one that was
    // read or holds other bytes than it did then (another run has written it since): that run's
    // memory is kept, and `problem` says so.
    virtual bool store(const std::vector<uint8_t>& bytes, std::string& problem) = 0;
};

// The memory image file of the platform this program was built for.
std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path);

// On the disk. The file is opened for reading and writing by load, so a file that could not be
// written back is refused before the dialogue starts; store checks and writes through the same
// descriptor, under a lock and with the ends from outside held off.
class DiskMemoryImageFile : public MemoryImageFile {
public:
    explicit DiskMemoryImageFile(std::string path) : path_(std::move(path)) {}
    ~DiskMemoryImageFile() override;
    DiskMemoryImageFile(const DiskMemoryImageFile&) = delete;
    DiskMemoryImageFile& operator=(const DiskMemoryImageFile&) = delete;

    bool load(std::vector<uint8_t>& bytes, std::string& problem) override;
    bool store(const std::vector<uint8_t>& bytes, std::string& problem) override;

private:
    bool unchanged_since_load(std::string& problem);

    std::string path_;
    int fd_ = -1;
    FileIdentity loaded_identity_;
    std::vector<uint8_t> loaded_;
};

}  // namespace kormix
