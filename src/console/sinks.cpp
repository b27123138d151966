#include "console/sinks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void CrLfSink::write(const char* data, size_t length) {
    const char* const end = data + length;
    while (data != end) {
        const char* const line_feed =
            static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
        if (line_feed == nullptr) {
            inner_.write(data, static_cast<size_t>(end - data));
            return;
        }
        inner_.write(data, static_cast<size_t>(line_feed - data));
        inner_.write("\r\n", 2);
        data = line_feed + 1;
    }
}

}  // namespace kormix
