/*
 * Thin layer of descriptor calls over the Windows C runtime, reporting failure by return value and
 * leaving the reason in errno. Reads and writes may move fewer bytes than asked, so callers have
 * to loop.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "descriptor_io.h"

namespace kormix::descriptor_io {

int open_read_write(const char* path) {
    // Binary mode keeps the runtime from translating line ends or taking Ctrl-Z as the end.
    return ::_open(path, _O_RDWR | _O_BINARY | _O_NOINHERIT);
}

bool examine(int fd, bool& regular, uint64_t& size) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) {
        return false;
    }
    regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

long read_some(int fd, uint8_t* buffer, size_t length) {
    return ::_read(fd, buffer, static_cast<unsigned>(length));
}

// Moves the descriptor's one file position, so a later read_some continues after the bytes written
// here.
long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return ::_write(fd, buffer, static_cast<unsigned>(length));
}

bool flush_to_disk(int fd) {
    return ::_commit(fd) == 0;
}

int close(int fd) {
    return ::_close(fd);
}

}  // namespace kormix::descriptor_io
