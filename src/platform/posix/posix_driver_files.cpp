#include "platform/posix/posix_driver_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "image/name_lookup.h"

namespace kormix {

namespace {

int sync_data(int fd) {
#if defined(__APPLE__)
    return ::fsync(fd);  // no fdatasync there
#else
    return ::fdatasync(fd);
#endif
}

// The hold lives while the file object does: past a close that failed, so that a save can put
// the old bytes back before anything may end the program, and past a close that succeeded until
// the caller has taken note of what the save achieved.
class PosixDriverFile : public DriverFile {
public:
    PosixDriverFile(int fd, std::shared_ptr<void> hold) : hold_(std::move(hold)), fd_(fd) {}
    ~PosixDriverFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = ::read(fd_, buffer + done, length - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error_ = errno;
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        return static_cast<long>(done);
    }

    long write(const uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const ssize_t put = ::write(fd_, buffer + done, length - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                error_ = errno;
                return done > 0 ? static_cast<long>(done) : -1;
            }
            if (put == 0) {
                error_ = ENOSPC;
                break;
            }
            done += static_cast<size_t>(put);
        }
        return static_cast<long>(done);
    }

    // The bytes and what it takes to read them back (size, allocation) reach the disk; the times
    // are left to the system, which spares the file system a journal commit for each save.
    bool sync() override {
        for (;;) {
            if (sync_data(fd_) == 0) {
                return true;
            }
            if (errno != EINTR) {
                error_ = errno;
                return false;
            }
        }
    }

    // Not retried on EINTR: the descriptor is gone whatever close says.
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

    bool rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

    bool identify(FileIdentity& identity) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            error_ = errno;
            return false;
        }
        identity.device = static_cast<uint64_t>(st.st_dev);
        identity.inode = static_cast<uint64_t>(st.st_ino);
        identity.length = static_cast<uint64_t>(st.st_size);
        return true;
    }

private:
    std::shared_ptr<void> hold_;  // released last, after the descriptor closes
    int fd_;
};

// Opening without blocking keeps a FIFO or device of that name from hanging the dialogue;
// only a regular file counts. -1 with errno set when the file cannot be used; EISDIR for a
// folder, so that it is not reported as missing.
int open_regular(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        errno = why;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

bool is_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool read_whole(const std::string& path, std::vector<uint8_t>& bytes, mode_t& mode) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    mode = st.st_mode & 07777;
    uint8_t chunk[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return ok;
}

// The rename is durable only once the folder that holds the name has reached the disk too.
void sync_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> PosixDriverFiles::find(const std::string& name) {
    // The first reason other than absence is the one worth telling.
    int error = ENOENT;
    std::string error_path = name;
    const std::optional<std::string> found =
        look_up_name(name, folder_entries, [&](const std::string& path) {
            const int fd = open_regular(path, O_RDONLY);
            if (fd < 0) {
                if (is_missing(error) && !is_missing(errno)) {
                    error = errno;
                    error_path = path;
                }
                return false;
            }
            ::close(fd);
            return true;
        });
    if (!found) {
        note_error(error, error_path);
    }
    return found;
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_write(const std::string& path) {
    std::shared_ptr<void> hold = hold_ ? hold_() : nullptr;
    const int fd = open_regular(path, O_RDWR);
    if (fd < 0) {
        note_error(errno, path);
        return nullptr;
    }
    return std::make_unique<PosixDriverFile>(fd, std::move(hold));
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_only(const std::string& path) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) {
        note_error(errno, path);
        return nullptr;
    }
    return std::make_unique<PosixDriverFile>(fd, nullptr);
}

bool PosixDriverFiles::save_copy(const std::string& path, const std::string& copy_path) {
    std::vector<uint8_t> bytes;
    mode_t mode = 0600;
    if (!read_whole(path, bytes, mode)) {
        return false;
    }
    std::string temporary = copy_path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The copy may be read by whoever may read the driver.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), copy_path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder_of(copy_path);
    return true;
}

}  // namespace kormix
