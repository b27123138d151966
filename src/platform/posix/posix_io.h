#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kormix {

// Makes a system call again for as long as a signal cuts it short (EINTR); its result otherwise.
// Never for close, whose descriptor is gone whatever it says.
template <typename Call>
auto retry_interrupted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) {
            return result;
        }
    }
}

// Writes all `length` bytes, a short write followed by the rest. The count written: less than
// `length` when a write failed (errno its reason; ENOSPC for a write that put nothing).
inline size_t write_all(int fd, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done != length) {  // no call puts or gets more than it is asked for
        const ssize_t put =
            retry_interrupted([&] { return ::write(fd, bytes + done, length - done); });
        if (put < 0) {
            break;
        }
        if (put == 0) {
            errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

// Reads until `length` bytes are in or the file ends: the count read, or -1 with errno set.
inline ssize_t read_all(int fd, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done != length) {
        const ssize_t got =
            retry_interrupted([&] { return ::read(fd, buffer + done, length - done); });
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace kormix
