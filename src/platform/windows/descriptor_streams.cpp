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
    if (::_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
        error = EISDIR;
        return nullptr;
    }
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<FileByteSource>(fd);
}

void FdSink::write(const char* data, size_t length) {
    if (buffer_.size() + length > capacity) {
        flush();
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

void FdSink::flush() {
    size_t done = 0;
    while (fd_ >= 0 && done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            note_error(put == 0 ? EIO : errno);
            break;
        }
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
}

int FdSink::finish() {
    flush();
    if (fd_ >= 0) {
        if (::close(fd_) != 0) {
            note_error(errno);
        }
        fd_ = -1;
    }
    return error_;
}

size_t FdByteSource::read(uint8_t* buffer, size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno != EINTR) {
            throw InputFailure{std::strerror(errno)};
        }
    }
}

}  // namespace kormix
