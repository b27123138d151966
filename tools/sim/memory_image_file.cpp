#include "memory_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "memory/flat_memory.h"

namespace kormix {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string because(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

PosixMemoryImageFile::~PosixMemoryImageFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool PosixMemoryImageFile::load(std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        problem = because("cannot open " + name + " for reading and writing");
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        problem = because("cannot examine " + name);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = name + " is not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) != FlatMemory::size) {
        problem = name + " holds " + std::to_string(st.st_size) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd_, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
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
    return true;
}

bool PosixMemoryImageFile::store(const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string what = "cannot write memory file " + quoted(path_) + " back";
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            problem = because(what);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd_) != 0) {
        problem = because(what);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        problem = because(what);
        return false;
    }
    return true;
}

std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path) {
    return std::make_unique<PosixMemoryImageFile>(std::move(path));
}

}  // namespace kormix
