/*
 * Works on real files through POSIX calls. Paths reach the driver file through open_regular(),
 * which lets only regular files through, and the descriptor then belongs to a PosixDriverFile
 * until it is closed. A name is first resolved by find(), whose result is the path to open.
 * save_copy() works apart from those handles: it reads the file whole, writes a temporary one and
 * renames it into place.
 */
#include "image/posix_driver_files.h"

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

// The hold lives while the file is open and goes right after the close.
class PosixDriverFile : public DriverFile {
public:
    PosixDriverFile(int fd, std::shared_ptr<void> hold) : hold_(std::move(hold)), fd_(fd) {}
    ~PosixDriverFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // Repeats the system call until the length is met or the file ends, so a count below length
    // means the end. An error part way gives -1, though the file position has already moved past
    // the bytes read.
    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = ::read(fd_, buffer + done, length - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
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
                // Bytes already written are reported as a short count rather than an error, so a
                // caller must compare the count with the length and not only look for -1.
                return done > 0 ? static_cast<long>(done) : -1;
            }
            if (put == 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
        return static_cast<long>(done);
    }

    bool sync() override { return ::fsync(fd_) == 0; }

    bool close() override {
        const int fd = fd_;
        // Cleared before the close and whatever its result, so that the destructor cannot close
        // the number again after the system has given it to another file.
        fd_ = -1;
        const bool closed = ::close(fd) == 0;
        hold_.reset();
        return closed;
    }

private:
    std::shared_ptr<void> hold_;  // released last, after the descriptor closes
    int fd_;
};

bool is_regular(int fd) {
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer holds for the file really opened
    // even if the name has since been replaced.
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opening without blocking keeps a FIFO or device of that name from hanging the dialogue;
// only a regular file counts.
int open_regular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (!is_regular(fd)) {
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was needed only for the open; the other status flags are kept. A failure here is
    // ignored, and the descriptor is returned as it is.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, so the lookup simply finds no match
    // there.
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
        // A write that puts nothing counts as failure, since retrying it could loop without end.
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Appends chunks of up to 64 KiB until a read returns 0. On failure bytes may hold part of the
// file, so it is of use only when the result is true.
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
    // The slash is kept so that a file in the root folder gives "/" and not an empty path.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> PosixDriverFiles::find(const std::string& name) {
    return look_up_name(name, folder_entries, [](const std::string& path) {
        // Opening is the test itself: it shows both that the file is regular and that this process
        // may read it.
        const int fd = open_regular(path, O_RDONLY);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    });
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_write(const std::string& path) {
    // The hold is taken before the file is opened, so there is no moment when it is open without
    // one. If the open fails, the hold ends on return.
    std::shared_ptr<void> hold = hold_ ? hold_() : nullptr;
    const int fd = open_regular(path, O_RDWR);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<PosixDriverFile>(fd, std::move(hold));
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_only(const std::string& path) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) {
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
    // The temporary file lies beside the copy because a rename cannot cross file systems.
    std::string temporary = copy_path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The copy may be read by whoever may read the driver.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    // close() stands on the left so that it runs even after an earlier step failed; otherwise the
    // descriptor would leak.
    ok = ::close(fd) == 0 && ok;
    // The data was flushed before this point, so the final name is not given to contents still on
    // their way to disk. A former copy stays whole until the rename replaces it.
    ok = ok && std::rename(temporary.c_str(), copy_path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder_of(copy_path);
    return true;
}

}  // namespace kormix
