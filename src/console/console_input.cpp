/*
 * Cuts a byte stream into lines and key presses through one shared buffer, so that bytes read
 * ahead for a line remain for the next key or line. next_byte refills the buffer only once it is
 * used up; read_more adds to it while bytes are still unread.
 */
#include "console/console_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace kormix {

size_t StringByteSource::read(uint8_t* buffer, size_t capacity) {
    const size_t count = std::min(capacity, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

std::optional<uint8_t> StreamInput::next_byte() {
    if (position_ == length_ && !ended_) {
        before_wait();
        length_ = source_.read(buffer_, sizeof buffer_);
        position_ = 0;
        // An empty read is final: later calls return nothing without asking the source again.
        ended_ = length_ == 0;
    }
    if (position_ < length_) {
        return buffer_[position_++];
    }
    return std::nullopt;
}

void StreamInput::read_line(char* buffer, size_t capacity) {
    size_t stored = 0;
    const size_t room = capacity > 0 ? capacity - 1 : 0;
    bool text_ended = false;  // a NUL byte ends the answer's text
    bool pending_cr = false;  // a carriage return counts only if no line break follows it
    auto keep = [&](char c) {
        if (c == '\0') {
            text_ended = true;
        }
        // Bytes that do not fit are still consumed, or they would become the next answer.
        if (!text_ended && stored < room) {
            buffer[stored++] = c;
        }
    };
    for (;;) {
        const std::optional<uint8_t> b = next_byte();
        if (b == '\n') {
            break;
        }
        // "ab\r\n" gives "ab", but "a\rb" keeps its carriage return, as does one just before the
        // end of input.
        if (pending_cr) {
            keep('\r');
            pending_cr = false;
        }
        if (!b) {
            break;
        }
        if (*b == '\r') {
            pending_cr = true;
        } else {
            keep(static_cast<char>(*b));
        }
    }
    if (capacity > 0) {
        buffer[stored] = '\0';
    }
}

void StreamInput::wait_key() {
    next_byte();
}

void StreamInput::skip(size_t count) {
    position_ += std::min(count, unread_count());
}

bool StreamInput::read_more() {
    // The unread bytes to the front, to make room behind them.
    std::memmove(buffer_, buffer_ + position_, length_ - position_);
    length_ -= position_;
    position_ = 0;
    // A full buffer also gives false, without reading.
    if (length_ == sizeof buffer_) {
        return false;
    }
    const size_t got = source_.read(buffer_ + length_, sizeof buffer_ - length_);
    length_ += got;
    return got > 0;
}

}  // namespace kormix
