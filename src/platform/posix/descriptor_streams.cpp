#include "platform/posix/descriptor_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "console/console_input.h"
#include "console/sinks.h"
#include "platform/posix/posix_io.h"

namespace kormix {

namespace {

// A non-blocking descriptor's "try again", which a system may spell either way.
bool would_block(int error) {
    constexpr int try_again[] = {EAGAIN, EWOULDBLOCK};
    return std::find(std::begin(try_again), std::end(try_again), error) != std::end(try_again);
}

// Waits until `fd` is ready for `events` (a descriptor left non-blocking by whoever made it);
// false, errno set, when it cannot be waited for.
bool wait_ready(int fd, short events) {
    pollfd entry{};
    entry.fd = fd;
    entry.events = events;
    const int ready = retry_interrupted([&] { return ::poll(&entry, 1, -1); });
    if (ready < 0) {
        return false;
    }
    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return false;
    }
    return true;  // readable, writable, or an error or hang-up the next call reports
}

// A terminal read gives nothing at its end of input (Ctrl-D) and once the terminal has hung up;
// only the second is a failure, and poll tells it.
bool hung_up(int fd) {
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP) != 0;
}

// A descriptor of its own, closed with the source.
class FileByteSource : public FdByteSource {
public:
    using FdByteSource::FdByteSource;
    ~FileByteSource() override { ::close(fd()); }
};

}  // namespace

std::unique_ptr<ByteSource> open_file_source(const std::string& path, int& error) {
    const int fd =
        retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileByteSource>(fd);
}

int write_to_descriptor(int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t put =
            retry_interrupted([&] { return ::write(fd, data + done, length - done); });
        if (put < 0 && would_block(errno) && wait_ready(fd, POLLOUT)) {
            continue;
        }
        if (put <= 0) {
            return put == 0 ? EIO : errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

// A close cut by a signal has closed the descriptor all the same: never retried.
int close_descriptor(int fd) {
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    if (!terminal_) {
        terminal_ = ::isatty(fd_) != 0;  // asked now: a terminal that has hung up no longer says so
    }
    for (;;) {
        const ssize_t got = retry_interrupted([&] { return ::read(fd_, buffer, capacity); });
        if (got > 0) {
            return static_cast<size_t>(got);
        }
        if (got == 0) {
            if (*terminal_ && hung_up(fd_)) {
                throw InputFailure{"the terminal hung up"};
            }
            return 0;
        }
        if (would_block(errno) && wait_ready(fd_, POLLIN)) {
            continue;
        }
        throw InputFailure{std::strerror(errno), errno};
    }
}

}  // namespace kormix
