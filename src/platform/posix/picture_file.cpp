#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_io.h"
#include "platform/posix/termination_signals.h"

namespace kormix {

namespace {

FileIdentity identity_from(const struct stat& st) {
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        static_cast<uint64_t>(st.st_size)};
}

// Why the file now at `target` must not be replaced; empty when it may (or nothing is there).
std::string refusal(const std::string& target, const std::vector<KeptFile>& kept) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    for (const KeptFile& file : kept) {
        if (identity_from(st).same_file(file.identity)) {
            return "it is the " + file.what;
        }
    }
    return {};
}

// The whole picture written and flushed to disk; false with errno set when a write or the flush
// fails.
bool write_and_flush(int fd, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return write_all(fd, data, bytes.size()) == bytes.size() && ::fsync(fd) == 0;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return identity_from(st);
}

namespace {

class PosixPictureFile : public PictureFile {
public:
    explicit PosixPictureFile(std::string path) : path_(std::move(path)) {}

    bool prepare(std::string& problem) override {
        const int fd = make_temporary();
        if (fd < 0) {
            problem = "cannot write the picture " + path_ + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
        ::unlink(temporary_.c_str());
        return true;
    }

    bool commit(const std::string& picture, const std::vector<KeptFile>& kept,
                std::string& problem) override {
        const auto fail = [&](const std::string& reason) {
            problem = "cannot write the picture " + path_ + ": " + reason;
            return false;
        };
        // A signal meanwhile acts once the new file has its name or is gone again.
        const std::shared_ptr<void> signal_block = block_termination_signals();
        const std::string target = resolved();
        std::string why = refusal(target, kept);
        if (!why.empty()) {
            return fail(why);
        }
        struct stat old {};
        const bool replacing = ::stat(target.c_str(), &old) == 0;
        const int fd = make_temporary();
        if (fd < 0) {
            return fail(std::strerror(errno));
        }
        // The permissions a file created by name would have had, or the old picture's.
        mode_t mode{};  // set below, by the old picture or by the mask
        if (replacing) {
            mode = old.st_mode & 07777;
        } else {
            // Read by setting a strict one for the instant it takes, then put back.
            const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        bool written = ::fchmod(fd, mode) == 0 && write_and_flush(fd, picture);
        int error = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (written) {
            // Looked at again right before the name is taken: what is there now is replaced.
            why = refusal(target, kept);
            if (why.empty() && ::rename(temporary_.c_str(), target.c_str()) == 0) {
                return true;
            }
            error = errno;
        }
        ::unlink(temporary_.c_str());
        return fail(why.empty() ? std::strerror(error) : why);
    }

private:
    // Where the picture goes: a link is followed, so that the link stays.
    std::string resolved() const {
        struct stat seen {};
        if (::lstat(path_.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode)) {
            char target[PATH_MAX];
            if (::realpath(path_.c_str(), target) != nullptr) {
                return target;
            }
        }
        return path_;
    }

    // A new file beside the picture's place, its name in temporary_; -1 with errno set. With the
    // termination signals blocked, so that a signal never leaves it behind.
    int make_temporary() {
        const std::shared_ptr<void> signal_block = block_termination_signals();
        std::string name = resolved() + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        temporary_ = name;
        return fd;
    }

    std::string path_;
    std::string temporary_;
};

}  // namespace

std::unique_ptr<PictureFile> make_picture_file(const std::string& path) {
    return std::make_unique<PosixPictureFile>(path);
}

}  // namespace kormix
