#include "memory_image_file.h"

#include <cerrno>
#include <cstring>

#include "memory/flat_memory.h"
#include "platform/descriptor_io.h"
#include "platform/picture_file.h"

namespace kormix {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string because(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

DiskMemoryImageFile::~DiskMemoryImageFile() {
    if (fd_ >= 0) {
        descriptor_io::close(fd_);
    }
}

bool DiskMemoryImageFile::load(std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    fd_ = descriptor_io::open_read_write(path_.c_str());
    if (fd_ < 0) {
        problem = because("cannot open " + name + " for reading and writing");
        return false;
    }
    bool regular = false;
    uint64_t size = 0;
    if (!descriptor_io::examine(fd_, regular, size)) {
        problem = because("cannot examine " + name);
        return false;
    }
    if (!regular) {
        problem = name + " is not a regular file";
        return false;
    }
    if (size != FlatMemory::size) {
        problem = name + " holds " + std::to_string(size) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const long got = descriptor_io::read_some(fd_, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            problem = because("cannot read " + name);
            return false;
        }
        if (got == 0) {
            problem = name + " ended after " + std::to_string(done) + " bytes";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    if (!descriptor_io::identity(fd_, loaded_identity_)) {
        problem = because("cannot examine " + name);
        return false;
    }
    loaded_ = bytes;
    return true;
}

bool DiskMemoryImageFile::unchanged_since_load(std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    FileIdentity now;
    if (!descriptor_io::identity(fd_, now)) {
        problem = because("cannot examine " + name);
        return false;
    }
    const std::optional<FileIdentity> at_path = identity_of(path_);
    bool same = now.same_file(loaded_identity_) && now.length == loaded_identity_.length &&
                at_path && at_path->same_file(now);
    std::vector<uint8_t> bytes(loaded_.size());
    size_t done = 0;
    while (same && done < bytes.size()) {
        const long got =
            descriptor_io::read_some_at(fd_, bytes.data() + done, bytes.size() - done, done);
        if (got < 0) {
            problem = because("cannot read " + name + " again");
            return false;
        }
        same = got > 0;
        done += static_cast<size_t>(got);
    }
    if (!same || bytes != loaded_) {
        problem = name +
                  " was changed by another run since it was read, so it is left as that "
                  "run wrote it";
        return false;
    }
    return true;
}

bool DiskMemoryImageFile::write_whole(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const long put = write_at(bytes.data() + done, bytes.size() - done, done);
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return flush();
}

long DiskMemoryImageFile::write_at(const uint8_t* buffer, size_t length, uint64_t offset) {
    return descriptor_io::write_some_at(fd_, buffer, length, offset);
}

bool DiskMemoryImageFile::flush() {
    return descriptor_io::flush_to_disk(fd_);
}

bool DiskMemoryImageFile::store(const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string what = "cannot write memory file " + quoted(path_) + " back";
    // One write back at a time, and none over another run's.
    if (!descriptor_io::lock(fd_)) {
        problem = because(what);
        return false;
    }
    if (!unchanged_since_load(problem)) {
        return false;
    }
    // The image is written over itself, under the lock and the identity the checks above rely
    // on; a write that fails part-way is undone with the bytes read at the load, which fit in the
    // room the file already has.
    const std::shared_ptr<void> signal_block = descriptor_io::block_signals();
    if (!write_whole(bytes)) {
        problem = because(what);
        if (write_whole(loaded_)) {
            problem += "; it holds its old bytes again, so the resident copy there is unchanged";
        } else {
            problem += "; its old bytes could not be put back either (" +
                       std::string(std::strerror(errno)) + "), so it is partly written";
        }
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (descriptor_io::close(fd) != 0) {
        problem = because(what);
        return false;
    }
    return true;
}

std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path) {
    return std::make_unique<DiskMemoryImageFile>(std::move(path));
}

}  // namespace kormix
