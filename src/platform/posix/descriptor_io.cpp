#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_io.h"
#include "platform/posix/termination_signals.h"

namespace kormix::descriptor_io {

int open_read_write(const char* path) {
    return retry_interrupted([&] { return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC); });
}

// On failure `regular` and `size` keep their old values.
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
    return static_cast<long>(
        retry_interrupted([&] { return ::pread(fd, buffer, length, static_cast<off_t>(offset)); }));
}

// Without LOCK_NB this waits until another open's lock is gone.
bool lock(int fd) {
    return retry_interrupted([&] { return ::flock(fd, LOCK_EX); }) == 0;
}

void unlock(int fd) {
    ::flock(fd, LOCK_UN);
}

std::shared_ptr<void> block_signals() {
    return block_termination_signals();
}

long read_some(int fd, uint8_t* buffer, size_t length) {
    return static_cast<long>(retry_interrupted([&] { return ::read(fd, buffer, length); }));
}

// May write less than asked: 300 of 512 bytes at offset 1024 leaves the caller to go on at 1324.
long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    return static_cast<long>(retry_interrupted(
        [&] { return ::pwrite(fd, buffer, length, static_cast<off_t>(offset)); }));
}

bool flush_to_disk(int fd) {
    return retry_interrupted([&] { return ::fsync(fd); }) == 0;
}

// Not retried on EINTR: the number may already belong to a newly opened file.
int close(int fd) {
    return ::close(fd);
}

}  // namespace kormix::descriptor_io
