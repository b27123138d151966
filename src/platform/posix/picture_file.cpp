#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return identity_from(st);
}

bool write_picture_file(const std::string& path, const std::string& picture,
                        const std::vector<KeptFile>& kept, std::string& problem) {
    const auto fail = [&](const std::string& reason) {
        problem = "cannot write the picture " + path + ": " + reason;
        return false;
    };
    // A signal meanwhile acts once the new file has its name or is gone again.
    const std::shared_ptr<void> hold = hold_termination_signals();
    // A link is followed, so that the picture goes where it points and the link stays.
    std::string target = path;
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) {
            target = resolved;
        }
    }
    std::string why = refusal(target, kept);
    if (!why.empty()) {
        return fail(why);
    }
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    // The permissions a file created by name would have had, or the old picture's.
    mode_t mode = 0;
    if (replacing) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool written = ::fchmod(fd, mode) == 0 && write_all(fd, picture);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) {
        // Looked at again right before the name is taken: what is there now is what is replaced.
        why = refusal(target, kept);
        if (why.empty() && ::rename(temporary.c_str(), target.c_str()) == 0) {
            return true;
        }
        error = errno;
    }
    ::unlink(temporary.c_str());
    return fail(why.empty() ? std::strerror(error) : why);
}

}  // namespace kormix
