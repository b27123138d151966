#include "platform/windows/descriptor_streams.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
// MinGW brings the descriptor calls of its C runtime under their POSIX names.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_input.h"
#include "console/sinks.h"
#include "platform/windows/windows_text.h"

namespace kormix {

namespace {

// A descriptor of its own, closed with the source.
class FileByteSource : public FdByteSource {
public:
    using FdByteSource::FdByteSource;
    ~FileByteSource() override { ::_close(fd()); }
};

}  // namespace

// The name is taken in the system's code page, as the driver's name is.
std::unique_ptr<ByteSource> open_file_source(const std::string& path, int& error) {
    // A folder does not open at all here (EACCES), so it is told apart first.
    struct _stat64 status {};
    if (::_wstat64(wide(path).c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
        error = EISDIR;
        return nullptr;
    }
    const int fd = ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<FileByteSource>(fd);
}

int write_to_descriptor(int fd, const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd, data + done, length - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put == 0 ? EIO : errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

int close_descriptor(int fd) {
    return ::close(fd) != 0 ? errno : 0;
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            throw InputFailure{std::strerror(errno), errno};
        }
    }
}

}  // namespace kormix
