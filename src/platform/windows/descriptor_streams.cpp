// MinGW brings the descriptor calls of its C runtime under their POSIX names.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_input.h"
#include "console/sinks.h"

namespace kormix {

int write_to_descriptor(int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd, data + done, length - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put == 0 ? EIO : errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

int close_descriptor(int fd) {
    return ::close(fd) != 0 ? errno : 0;
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            throw InputFailure{std::strerror(errno)};
        }
    }
}

}  // namespace kormix
