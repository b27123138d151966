/*
 * Loads the simulated PC's memory from a file and later writes it back through the same open
 * descriptor. load has to succeed before store is called, and a successful store closes the
 * descriptor, so each object serves one load and one store. Failures return false with the reason
 * in `problem`; whatever descriptor is still open then is closed by the destructor.
 */
#include "windows_memory_image_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "memory/flat_memory.h"

namespace kormix {

// Through the C runtime's descriptors, whose errno gives the same reasons as elsewhere.
namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Reads errno, so call it before anything else that could change it.
std::string because(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

WindowsMemoryImageFile::~WindowsMemoryImageFile() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}

bool WindowsMemoryImageFile::load(std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    fd_ = ::_open(path_.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        problem = because("cannot open " + name + " for reading and writing");
        return false;
    }
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) {
        problem = because("cannot examine " + name);
        return false;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        problem = name + " is not a regular file";
        return false;
    }
    // The size has to match exactly, and is checked before any byte is read; a file one byte short
    // or long is refused.
    if (static_cast<unsigned long long>(st.st_size) != FlatMemory::size) {
        problem = name + " holds " + std::to_string(st.st_size) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const int got =
            ::_read(fd_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (got < 0) {
            problem = because("cannot read " + name);
            return false;
        }
        // End of file before the expected size means that the file shrank after it was examined;
        // without this check the loop would never end.
        if (got == 0) {
            problem = name + " ended after " + std::to_string(done) + " bytes";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WindowsMemoryImageFile::store(const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string what = "cannot write memory file " + quoted(path_) + " back";
    // load left the position at the end of the file, so without this seek the bytes would be
    // appended. The file is overwritten in place and not truncated: its length stays the same as
    // long as `bytes` has the size load demanded.
    if (::_lseeki64(fd_, 0, SEEK_SET) != 0) {
        problem = because(what);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const int put =
            ::_write(fd_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (put <= 0) {
            // A write of zero bytes sets no errno, so one is supplied to keep the message from
            // giving a stale reason.
            if (put == 0) {
                errno = EIO;
            }
            problem = because(what);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // Forces the data to disk while a failure can still be reported.
    if (::_commit(fd_) != 0) {
        problem = because(what);
        return false;
    }
    const int fd = fd_;
    // Cleared before the close so that the destructor does not close the descriptor again, even
    // when this close fails.
    fd_ = -1;
    if (::_close(fd) != 0) {
        problem = because(what);
        return false;
    }
    return true;
}

std::unique_ptr<MemoryImageFile> make_memory_image_file(std::string path) {
    return std::make_unique<WindowsMemoryImageFile>(std::move(path));
}

}  // namespace kormix
