/*
 * Collects output in memory and hands it to a descriptor in large pieces, with a separate filter
 * that rewrites line breaks before passing text to another sink. The first error noted stays in
 * error_, which finish returns.
 */
#include "console/sinks.h"

#include <cerrno>
#include <cstring>

namespace kormix {

void FdSink::write(const char* data, size_t length) {
    // A single write longer than capacity is still kept whole, since the vector grows past its
    // reserved size.
    if (buffer_.size() + length > capacity) {
        flush();
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

void FdSink::flush() {
    if (open_ && !buffer_.empty()) {
        if (const int error = write_to_descriptor(fd_, buffer_.data(), buffer_.size())) {
            note_error(error);
        }
    }
    // Cleared after a failure too, so unwritten bytes are not sent again.
    buffer_.clear();
}

int FdSink::finish() {
    flush();
    if (open_) {
        // A second finish skips the close and only returns error_.
        open_ = false;
        if (const int error = close_descriptor(fd_)) {
            note_error(error);
        }
    }
    return error_;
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
