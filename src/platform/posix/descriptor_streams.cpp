#include <unistd.h>

#include <cerrno>

#include "console/console_input.h"
#include "console/sinks.h"

namespace kormix {

void FdSink::write(const char* data, size_t length) {
    if (buffer_.size() + length > capacity) {
        flush();
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

void FdSink::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;  // output that cannot be written is dropped; the dialogue and the save go on
        }
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            return 0;  // an unreadable input is treated as its end
        }
    }
}

}  // namespace kormix
