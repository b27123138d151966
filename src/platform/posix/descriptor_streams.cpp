#include "platform/posix/descriptor_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_input.h"
#include "console/sinks.h"

namespace kormix {

namespace {

// Waits until `fd` is ready for `events` (a descriptor left non-blocking by whoever made it);
// false, errno set, when it cannot be waited for.
bool wait_ready(int fd, short events) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, -1);
        if (ready > 0) {
            if ((entry.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return false;
            }
            return true;  // readable, writable, or an error or hang-up the next call reports
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// A terminal read gives nothing at its end of input (Ctrl-D) and once the terminal has hung up;
// only the second is a failure, and poll tells it.
bool hung_up(int fd) {
    pollfd entry{fd, POLLIN, 0};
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
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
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

void FdSink::write(const char* data, size_t length) {
    if (buffer_.size() + length > capacity) {
        flush();
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

void FdSink::flush() {
    size_t done = 0;
    while (fd_ >= 0 && done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd_, POLLOUT)) {
            continue;
        }
        if (put <= 0) {
            note_error(put == 0 ? EIO : errno);
            break;
        }
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
}

int FdSink::finish() {
    flush();
    if (fd_ >= 0) {
        // A close cut by a signal has closed the descriptor all the same: never retried.
        if (::close(fd_) != 0 && errno != EINTR) {
            note_error(errno);
        }
        fd_ = -1;
    }
    return error_;
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    if (terminal_ < 0) {
        terminal_ = ::isatty(fd_);  // asked now: a terminal that has hung up no longer says so
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got > 0) {
            return static_cast<size_t>(got);
        }
        if (got == 0) {
            if (terminal_ != 0 && hung_up(fd_)) {
                throw InputFailure{"the terminal hung up"};
            }
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd_, POLLIN)) {
            continue;
        }
        throw InputFailure{std::strerror(errno)};
    }
}

}  // namespace kormix
