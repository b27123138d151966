#include "console/sinks.h"

#include <unistd.h>

#include <cerrno>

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

}  // namespace kormix
