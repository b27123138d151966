#include "platform/posix/terminal_input.h"

#include <termios.h>

#include <cerrno>

#include "platform/posix/posix_io.h"
#include "platform/posix/terminal_restore.h"

namespace kormix {

namespace {

constexpr uint8_t escape = 0x1b;

bool is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

KeyPress incomplete(size_t count) {
    return KeyPress{count, false};
}

// ESC [ then parameter and intermediate bytes up to one final byte. The Linux console's function
// keys send ESC [ [ and a letter.
KeyPress measure_control_sequence(const uint8_t* bytes, size_t count) {
    size_t i = 2;
    if (i < count && bytes[i] == '[') {
        return i + 1 < count ? KeyPress{i + 2, true} : incomplete(count);
    }
    for (; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0x40 && b <= 0x7E) {
            return KeyPress{i + 1, true};
        }
        if (b < 0x20 || b > 0x3F) {
            return KeyPress{i, true};  // not part of a sequence: the next press begins here
        }
    }
    return incomplete(count);
}

KeyPress measure_escape(const uint8_t* bytes, size_t count) {
    if (count < 2) {
        return incomplete(count);
    }
    switch (bytes[1]) {
        case '[':
            return measure_control_sequence(bytes, count);
        case 'O':
            return count >= 3 ? KeyPress{3, true} : incomplete(count);
        case escape: {
            // Alt with a key that itself sends a sequence.
            const KeyPress rest = measure_key_press(bytes + 1, count - 1);
            return KeyPress{rest.length + 1, rest.complete};
        }
        default:
            return KeyPress{2, true};
    }
}

KeyPress measure_utf8(const uint8_t* bytes, size_t count) {
    const uint8_t lead = bytes[0];
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    for (size_t i = 1; i < length; ++i) {
        if (i == count) {
            return incomplete(count);
        }
        if (!is_continuation(bytes[i])) {
            return KeyPress{1, true};  // not UTF-8 after all: the byte alone
        }
    }
    return KeyPress{length, true};
}

// The terminal without line editing and echo for the length of one key wait.
class KeyMode {
public:
    explicit KeyMode(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &before_) != 0) {
            return;
        }
        mode_ = before_;
        mode_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        mode_.c_cc[VMIN] = 1;  // block for the first byte of the press
        mode_.c_cc[VTIME] = 0;
        terminal_restore::note_key_mode(fd_, before_, mode_);
        active_ = set(mode_);
        if (!active_) {
            terminal_restore::note_key_mode_left();
        }
    }
    ~KeyMode() {
        if (active_) {
            terminal_restore::note_key_mode_ending();
            set(before_);
            terminal_restore::note_key_mode_left();
        }
    }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

    bool active() const { return active_; }

    // The rest of a press follows its first byte at once; a tenth of a second is ample even
    // over a slow link, and short enough not to be felt.
    void wait_briefly() {
        mode_.c_cc[VMIN] = 0;
        mode_.c_cc[VTIME] = 1;
        set(mode_);
    }

private:
    bool set(const termios& mode) {
        return retry_interrupted([&] { return ::tcsetattr(fd_, TCSANOW, &mode); }) == 0;
    }

    int fd_;
    termios before_{};
    termios mode_{};
    bool active_ = false;
};

}  // namespace

KeyPress measure_key_press(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return incomplete(0);
    }
    const uint8_t first = bytes[0];
    if (first == escape) {
        return measure_escape(bytes, count);
    }
    if (first >= 0xC2 && first <= 0xF4) {
        return measure_utf8(bytes, count);
    }
    return KeyPress{1, true};
}

void TerminalInput::wait_key() {
    if (unread_count() == 0) {
        if (ended()) {
            return;
        }
        before_wait();
        KeyMode mode(fd_);
        if (!mode.active()) {
            StreamInput::wait_key();  // not a terminal after all: a byte of the stream
            return;
        }
        if (!read_more()) {
            // Without line editing no key ends the input: a blocking read that gives nothing
            // means the terminal has gone, and the run must not go on as if answered.
            throw InputFailure{"the terminal went away"};
        }
        while (!measure_key_press(unread(), unread_count()).complete) {
            mode.wait_briefly();
            if (!read_more()) {
                break;  // nothing followed: the bytes so far are the press
            }
        }
    }
    // Anything typed after the press stays for the next answer.
    skip(measure_key_press(unread(), unread_count()).length);
}

}  // namespace kormix
