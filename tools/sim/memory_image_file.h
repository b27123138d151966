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
};

// The memory image file of the platform this program was built for.
std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path);

// On the disk. The file is opened for reading and writing by load, so a file that could not be
// written back is refused before the dialogue starts; store checks and writes through the same
// descriptor, under a lock and with the termination signals blocked (on Windows, the console
// control handler deferred), writing only the bytes that differ from those read. A write back
// that fails puts the bytes read at the load back where it wrote, so the file holds the old image
// or the new one, and `problem` says which.
class DiskMemoryImageFile : public MemoryImageFile {
public:
    explicit DiskMemoryImageFile(std::string path) : path_(std::move(path)) {}
    ~DiskMemoryImageFile() override;
    DiskMemoryImageFile(const DiskMemoryImageFile&) = delete;
    DiskMemoryImageFile& operator=(const DiskMemoryImageFile&) = delete;

    bool load(std::vector<uint8_t>& bytes, std::string& problem) override;
    bool store(const std::vector<uint8_t>& bytes, std::string& problem) override;

protected:
    // The two calls of the write back, which a test replaces to make them fail.
    virtual long write_at(const uint8_t* buffer, size_t length, uint64_t offset);
    virtual bool flush();

private:
    // A run of bytes that the new image changes.
    struct Span {
        size_t start;
        size_t length;
    };

    bool unchanged_since_load(std::string& problem);
    // The runs in which `bytes` differs from the image read, in order.
    std::vector<Span> changed_spans(const std::vector<uint8_t>& bytes) const;
    // Writes `span` of `bytes` at its place; false with errno set, `done` bytes of it written.
    bool write_span(const uint8_t* bytes, const Span& span, size_t& done);
    // The bytes read, put back over every span before `failed` and the first `failed_done`
    // bytes of that one, then flushed; false with errno set.
    bool put_back(const std::vector<Span>& spans, size_t failed, size_t failed_done);

    std::string path_;
    int fd_ = -1;
    FileIdentity loaded_identity_;
    std::vector<uint8_t> loaded_;
};

}  // namespace kormix
