#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/termination_signals.h"

namespace kormix::descriptor_io {

int open_read_write(const char* path) {
    int fd = -1;
    do {
        fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool examine(int fd, bool& regular, uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    regular = S_ISREG(st.st_mode);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool identity(int fd, FileIdentity& identity) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                            static_cast<uint64_t>(st.st_size)};
    return true;
}

long read_some_at(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool lock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

std::shared_ptr<void> block_signals() {
    return block_termination_signals();
}

long read_some(int fd, uint8_t* buffer, size_t length) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, length);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    for (;;) {
        const ssize_t put = ::pwrite(fd, buffer, length, static_cast<off_t>(offset));
        if (put >= 0 || errno != EINTR) {
            return static_cast<long>(put);
        }
    }
}

bool flush_to_disk(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

int close(int fd) {
    return ::close(fd);
}

}  // namespace kormix::descriptor_io
