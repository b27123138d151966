#include "platform/posix/posix_driver_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "image/name_lookup.h"
#include "platform/posix/posix_io.h"

namespace kormix {

namespace {

int sync_data(int fd) {
#if defined(__APPLE__)
    return ::fsync(fd);  // no fdatasync there
#else
    return ::fdatasync(fd);
#endif
}

// The signal block lives while the file object does: past a close that failed, so that a save
// can put the old bytes back before anything may end the program, and past a close that
// succeeded until the caller has taken note of what the save achieved.
class PosixDriverFile : public DriverFile {
public:
    PosixDriverFile(int fd, std::shared_ptr<void> signal_block)
        : signal_block_(std::move(signal_block)), fd_(fd) {}
    ~PosixDriverFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    long read(uint8_t* buffer, size_t length) override {
        const ssize_t got = read_all(fd_, buffer, length);
        if (got < 0) {
            error_ = errno;
        }
        return static_cast<long>(got);
    }

    long write(const uint8_t* buffer, size_t length) override {
        const size_t done = write_all(fd_, buffer, length);
        if (done < length) {
            error_ = errno;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        return static_cast<long>(done);
    }

    // The bytes and what it takes to read them back (size, allocation) reach the disk; the times
    // are left to the system, which spares the file system a journal commit for each save.
    bool sync() override {
        if (retry_interrupted([&] { return sync_data(fd_); }) != 0) {
            error_ = errno;
            return false;
        }
        return true;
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

    bool seek(uint64_t offset) override {
        const off_t at = static_cast<off_t>(offset);
        if (at < 0) {
            error_ = EINVAL;
            return false;
        }
        if (::lseek(fd_, at, SEEK_SET) != at) {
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
        identity.permissions = static_cast<uint32_t>(st.st_mode & 0777);
        return true;
    }

    // flock's lock belongs to this open of the file, so another run's open conflicts with it
    // even in the same process, and it goes with the descriptor's close.
    bool lock() override {
        if (retry_interrupted([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); }) != 0) {
            error_ = errno;  // EWOULDBLOCK where another open holds it
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<void> signal_block_;  // released last, after the descriptor closes
    int fd_;
};

// What a mode says a name is, when it is no regular file.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

// Opens `path` when it is a regular file. A name that stands for anything else is never opened
// (opening a FIFO would release a writer waiting on it); the open itself does not block either,
// should another program put a FIFO in the file's place meanwhile. None when the file cannot be
// used: then `kind` is what the name is instead, or, left null, errno is the reason.
std::optional<int> open_regular(const std::string& path, int flags, const char*& kind) {
    kind = nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        kind = kind_of(st.st_mode);
        return std::nullopt;
    }
    const int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return std::nullopt;
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        kind = kind_of(opened.st_mode);
        return std::nullopt;
    }
    // The open's own flags again, O_NONBLOCK gone: the reads and writes wait as on any file.
    ::fcntl(fd, F_SETFL, flags);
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

}  // namespace

std::optional<std::string> PosixDriverFiles::find(const std::string& name) {
    return find_by_letter_case(name, [](const std::string& path) -> std::optional<Refusal> {
        const char* what = nullptr;
        const std::optional<int> fd = open_regular(path, O_RDONLY, what);
        if (!fd) {
            return what != nullptr ? Refusal{0, what} : Refusal{errno, ""};
        }
        ::close(*fd);
        return std::nullopt;
    });
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_file(const std::string& path, int flags,
                                                        bool blocking) {
    std::shared_ptr<void> signal_block = blocking && block_signals_ ? block_signals_() : nullptr;
    const char* kind = nullptr;
    const std::optional<int> fd = open_regular(path, flags, kind);
    if (!fd) {
        if (kind != nullptr) {
            note_not_regular(path, kind);
        } else {
            note_error(errno, path);
        }
        return nullptr;
    }
    return std::make_unique<PosixDriverFile>(*fd, std::move(signal_block));
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_write(const std::string& path) {
    return open_file(path, O_RDWR, true);
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_read_only(const std::string& path) {
    return open_file(path, O_RDONLY, false);
}

std::unique_ptr<DriverFile> PosixDriverFiles::open_to_lock(const std::string& path) {
    return open_file(path, O_RDWR, false);
}

NameStatus PosixDriverFiles::look_at_exactly(const std::string& name) {
    NameStatus status;
    // Any entry counts as the name, a link that leads nowhere too: it is what a rename replaces.
    struct stat st {};
    if (name.empty() || ::lstat(name.c_str(), &st) != 0) {
        return status;
    }
    status.path = name;
    if (::stat(name.c_str(), &st) != 0) {
        status.error = is_missing(errno) ? 0 : errno;
        return status;
    }
    status.kind = S_ISREG(st.st_mode)   ? NameKind::regular
                  : S_ISDIR(st.st_mode) ? NameKind::folder
                                        : NameKind::other;
    status.identity.device = static_cast<uint64_t>(st.st_dev);
    status.identity.inode = static_cast<uint64_t>(st.st_ino);
    status.identity.length = static_cast<uint64_t>(st.st_size);
    status.identity.permissions = static_cast<uint32_t>(st.st_mode & 0777);
    return status;
}

// Made with O_EXCL, so that nothing already there, a link neither, is ever written through.
std::unique_ptr<DriverFile> PosixDriverFiles::create_new(const std::string& path,
                                                         uint32_t permissions) {
    const int fd = retry_interrupted([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    });
    if (fd < 0) {
        note_error(errno, path);
        return nullptr;
    }
    // The mode asked for, whatever the umask takes away.
    if (::fchmod(fd, static_cast<mode_t>(permissions & 0777)) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        note_error(error, path);
        return nullptr;
    }
    return std::make_unique<PosixDriverFile>(fd, nullptr);
}

bool PosixDriverFiles::rename_over(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        note_error(errno, to);
        return false;
    }
    return true;
}

bool PosixDriverFiles::remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        note_error(errno, path);
        return false;
    }
    return true;
}

// A rename is durable only once the folder that holds the name has reached the disk too.
bool PosixDriverFiles::flush_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = retry_interrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        note_error(errno, folder);
        return false;
    }
    const bool flushed = retry_interrupted([&] { return ::fsync(fd); }) == 0;
    const int error = errno;
    ::close(fd);
    // A file system that cannot flush a folder (EINVAL) makes its renames durable by itself.
    if (!flushed && error != EINVAL) {
        note_error(error, folder);
        return false;
    }
    return true;
}

std::vector<std::string> PosixDriverFiles::folder_names(const std::string& folder) {
    return folder_entries(folder);
}

uint64_t PosixDriverFiles::process_id() const {
    return static_cast<uint64_t>(::getpid());
}

// A process that another user runs is there all the same (EPERM).
bool PosixDriverFiles::process_running(uint64_t id) const {
    const pid_t pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<uint64_t>(pid) != id) {
        return false;
    }
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace kormix
