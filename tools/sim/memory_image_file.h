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
    // Writes the image back over the file, unless the file is no longer the one that was
    // read or holds other bytes than it did then (another run has written it since): that run's
    // memory is kept, and `problem` says so.
    virtual bool store(const std::vector<uint8_t>& bytes, std::string& problem) = 0;
    // What load found and put right beside the file (an earlier run's write back that ended in
    // the middle), for the program to tell; empty when there was nothing.
    virtual std::string note() const { return {}; }
};

// The memory image file of the platform this program was built for; `files` makes, reads and
// removes the write back's journal beside it.
std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path, DriverFiles& files);

// On the disk. The file is opened for reading and writing by load, so a file that could not be
// written back is refused before the dialogue starts; store checks and writes through the same
// descriptor, under a lock and with the termination signals blocked (on Windows, the console
// control handler deferred), writing only the bytes that differ from those read, after a journal
// of them beside the file. A write back that fails puts the bytes read at the load back where it
// wrote, so the file holds the old image or the new one, and `problem` says which; one cut short
// by a kill or a crash is rolled back by the next load, from the journal.
class DiskMemoryImageFile : public MemoryImageFile {
public:
    DiskMemoryImageFile(std::string path, DriverFiles& files)
        : path_(std::move(path)), files_(files) {}
    ~DiskMemoryImageFile() override;
    DiskMemoryImageFile(const DiskMemoryImageFile&) = delete;
    DiskMemoryImageFile& operator=(const DiskMemoryImageFile&) = delete;

    bool load(std::vector<uint8_t>& bytes, std::string& problem) override;
    bool store(const std::vector<uint8_t>& bytes, std::string& problem) override;
    std::string note() const override { return note_; }

protected:
    // The two calls of the write back, which a test replaces to make them fail.
    virtual long write_at(const uint8_t* buffer, size_t length, uint64_t offset);
    virtual bool flush();

private:
    class Target;

    bool unchanged_since_load(std::string& problem);

    std::string path_;
    DriverFiles& files_;
    int fd_ = -1;
    FileIdentity loaded_identity_;
    std::vector<uint8_t> loaded_;
    std::string note_;
};

}  // namespace kormix
