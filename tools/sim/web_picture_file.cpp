/*
 * Identifies files and writes the finished picture through the web host's file calls. identity_of
 * turns a path into device, inode and size, which callers compare to learn whether two names are
 * one file. write_picture_file checks the opened descriptor against the driver and memory files,
 * and only then empties and fills it.
 */
#include <cerrno>
#include <cstring>

#include "picture_file.h"
#include "platform/web/web_host.h"

namespace kormix {

std::optional<FileIdentity> identity_of(const std::string& path) {
    web_host::Status status;
    if (!web_host::examine_path(path.c_str(), status)) {
        return std::nullopt;
    }
    return FileIdentity{status.device, status.inode, status.size};
}

// Opened before it is emptied, so that what is compared is the very file to be written.
bool write_picture_file(const std::string& path, const std::string& picture,
                        const FileIdentity* driver, const FileIdentity* memory,
                        std::string& problem) {
    const int fd = web_host::open_read_write(path.c_str(), true);
    if (fd < 0) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
        return false;
    }
    web_host::Status status;
    if (!web_host::examine(fd, status) || !status.regular) {
        web_host::close(fd);
        problem = "cannot write the picture " + path + ": not a regular file";
        return false;
    }
    // Taken from the open descriptor, not from the path, so another spelling of the driver's or
    // memory file's name is still caught. A null pointer skips that comparison.
    const FileIdentity target{status.device, status.inode, 0};
    const bool is_driver = driver != nullptr && target.same_file(*driver);
    if (is_driver || (memory != nullptr && target.same_file(*memory))) {
        web_host::close(fd);
        problem = "cannot write the picture " + path + ": it is the " +
                  (is_driver ? "driver" : "memory") + " file";
        return false;
    }
    bool written = web_host::truncate(fd, 0);
    size_t done = 0;
    while (written && done < picture.size()) {
        // A write may take only part: if 600 of 1000 bytes go, the next call sends 400 at offset
        // 600.
        const long put =
            web_host::write_at(fd, reinterpret_cast<const uint8_t*>(picture.data()) + done,
                               picture.size() - done, done);
        written = put > 0;
        done += written ? static_cast<size_t>(put) : 0;
    }
    if (!written) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
    }
    // The close comes first in the condition so that it happens after a failed write too, whose
    // message is then kept.
    if (web_host::close(fd) != 0 && written) {
        problem = "cannot write the picture " + path + ": " + std::strerror(errno);
        written = false;
    }
    return written;
}

}  // namespace kormix
