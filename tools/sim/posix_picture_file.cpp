/*
 * Identifies files by device and inode, and writes a picture file without ever emptying the driver
 * or memory file. write_picture_file opens the target untruncated, compares the open file with the
 * two it must not touch, and only then empties and fills it. Each failure sets problem and returns
 * false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture_file.h"

namespace kormix {

std::optional<FileIdentity> identity_of(const std::string& path) {
    // stat follows symbolic links, so a link and its target have the same identity.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        static_cast<uint64_t>(st.st_size)};
}

// Opened before it is emptied, so that what is compared is the very file to be written.
bool write_picture_file(const std::string& path, const std::string& picture,
                        const FileIdentity* driver, const FileIdentity* memory,
                        std::string& problem) {
    int fd = -1;
    do {
        // There is no O_TRUNC here: it would empty the file before the checks below could refuse
        // it.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "cannot write the picture " + path + ": not a regular file";
        return false;
    }
    // Taken from the descriptor, not the path, so a rename in between cannot change which file is
    // compared.
    const FileIdentity target{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                              0};
    const bool is_driver = driver != nullptr && target.same_file(*driver);
    if (is_driver || (memory != nullptr && target.same_file(*memory))) {
        ::close(fd);
        problem = "cannot write the picture " + path + ": it is the " +
                  (is_driver ? "driver" : "memory") + " file";
        return false;
    }
    bool written = ::ftruncate(fd, 0) == 0;
    size_t done = 0;
    while (written && done < picture.size()) {
        const ssize_t put = ::write(fd, picture.data() + done, picture.size() - done);
        // A signal that arrives before any byte is written is no failure; the same part is tried
        // again.
        if (put < 0 && errno == EINTR) {
            continue;
        }
        written = put > 0;
        done += written ? static_cast<size_t>(put) : 0;
    }
    if (!written) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
    }
    // A close can report a late write error. It is taken up only when the writing went well, so an
    // earlier message is kept.
    if (::close(fd) != 0 && written) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
        written = false;
    }
    return written;
}

}  // namespace kormix
