#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console_input.h"

namespace kormix {

// Input from a terminal. Lines are read in the terminal's own line editing and echo, as on any
// stream; a key wait takes one key press without echo, the terminal leaving its canonical mode
// only for the wait and getting it back afterwards.
class TerminalInput : public StreamInput {
public:
    explicit TerminalInput(FdByteSource& source) : StreamInput(source), fd_(source.fd()) {}

    void wait_key() override;

private:
    int fd_;
};

// How many bytes at the front of `bytes` one key press sent: a single byte, an escape sequence
// (ESC [ ... final byte, ESC O x, ESC and a key held with Alt) or one UTF-8 character.
// `complete` is false when the bytes end inside such a press; `length` is then all of them.
struct KeyPress {
    size_t length;
    bool complete;
};
KeyPress measure_key_press(const uint8_t* bytes, size_t count);

}  // namespace kormix
