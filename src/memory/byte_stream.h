#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "memory/stub_address.h"

namespace kormix {

// A connected stream of bytes to a debugger stub: the platform's socket in the programs, a
// scripted stub in the tests. Every call waits at most the time it is given.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    enum class Got { bytes, timed_out, closed, failed };
    // Reads what has arrived, at least one byte and at most `capacity`, into `buffer`, waiting
    // up to `timeout_ms` for the first: `count` is set when bytes came; `problem` says why when
    // the stream failed.
    virtual Got read(uint8_t* buffer, size_t capacity, int timeout_ms, size_t& count,
                     std::string& problem) = 0;
    // Writes all of `bytes` within `timeout_ms`; false, with `problem` saying why, when it
    // could not.
    virtual bool write(const uint8_t* bytes, size_t length, int timeout_ms,
                       std::string& problem) = 0;
};

// Connects to `address` within `timeout_ms`: the stream, or none with `problem` saying why in a
// few words ("No such file or directory", "Connection refused").
using StreamConnector = std::function<std::unique_ptr<ByteStream>(
    const StubAddress& address, int timeout_ms, std::string& problem)>;

}  // namespace kormix
