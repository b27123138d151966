#include "platform/windows/windows_driver_files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/windows/windows_text.h"

namespace kormix {

namespace {

// The largest piece handed to one ReadFile or WriteFile, whose counts are 32 bits.
constexpr size_t largest_transfer = std::numeric_limits<DWORD>::max() / 2;

// The path as the file API is handed it. One too long for the API's classic limit of 260
// characters is made whole (the folder, both separators, . and .. resolved) and given in the
// \\?\ form, which has no such limit; a shorter one goes as typed, so that a name means what it
// always has, a device name included.
std::wstring system_path(const std::string& path) {
    const std::wstring typed = wide(path);
    if (typed.rfind(L"\\\\?\\", 0) == 0) {
        return typed;
    }
    const DWORD needed = ::GetFullPathNameW(typed.c_str(), 0, nullptr, nullptr);
    if (needed <= MAX_PATH) {  // the count holds the terminating null
        return typed;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(typed.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return typed;
    }
    full.resize(length);
    if (full.rfind(L"\\\\.\\", 0) == 0) {
        return typed;  // a device
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    }
    return L"\\\\?\\" + full;
}

// Whether the name is one of the system's devices (CON, NUL, COM1, ...), which may fail to open
// where there is no such device, as CON does without a console.
bool is_device(const std::string& path) {
    const std::wstring typed = wide(path);
    std::wstring full(MAX_PATH, L'\0');
    const DWORD length = ::GetFullPathNameW(typed.c_str(), MAX_PATH, full.data(), nullptr);
    return length > 0 && length < MAX_PATH && full.rfind(L"\\\\.\\", 0) == 0;
}

// The last part of a path: after its last separator or drive colon.
size_t last_part(const std::string& path) {
    const size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? 0 : end + 1;
}

// The deferral of the console control handler lives while the file object does, past its close.
class WindowsDriverFile : public DriverFile {
public:
    WindowsDriverFile(HANDLE file, std::shared_ptr<void> signal_block)
        : signal_block_(std::move(signal_block)), file_(file) {}
    ~WindowsDriverFile() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            unlock();
            ::CloseHandle(file_);
        }
    }

    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            DWORD got = 0;
            const DWORD asked = static_cast<DWORD>(std::min(length - done, largest_transfer));
            if (!::ReadFile(file_, buffer + done, asked, &got, nullptr)) {
                error_ = errno_for_windows_error(::GetLastError());
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return static_cast<long>(done);
    }

    long write(const uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            DWORD put = 0;
            const DWORD asked = static_cast<DWORD>(std::min(length - done, largest_transfer));
            if (!::WriteFile(file_, buffer + done, asked, &put, nullptr)) {
                error_ = errno_for_windows_error(::GetLastError());
                return done > 0 ? static_cast<long>(done) : -1;
            }
            if (put == 0) {
                error_ = ENOSPC;
                break;
            }
            done += put;
        }
        return static_cast<long>(done);
    }

    bool sync() override { return succeeded(::FlushFileBuffers(file_) != 0); }

    // The deferral stays until the file object goes, past the close, as the signal block does
    // elsewhere: a save puts the old bytes back after a failed close, and takes note of a good
    // one, before a Ctrl-C or console close may end the run.
    bool close() override {
        unlock();
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        return succeeded(::CloseHandle(file) != 0);
    }

    bool seek(uint64_t offset) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        return succeeded(::SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) != 0);
    }

    bool identify(FileIdentity& identity) override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!succeeded(::GetFileInformationByHandle(file_, &info) != 0)) {
            return false;
        }
        identity =
            identity_from_information(info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                      info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow);
        return true;
    }

    // A byte range lock is binding on every other handle, so the one taken lies far past the end
    // of any driver, where it keeps other runs out and stands in no write's way.
    bool lock() override {
        OVERLAPPED where = lock_place();
        if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &where) == 0) {
            const DWORD why = ::GetLastError();
            // A file system that has no byte-range locks (some network shares) says so.
            error_ = why == ERROR_LOCK_VIOLATION || why == ERROR_SHARING_VIOLATION ? EWOULDBLOCK
                     : why == ERROR_NOT_SUPPORTED || why == ERROR_INVALID_FUNCTION
                         ? ENOLCK
                         : errno_for_windows_error(why);
            return false;
        }
        locked_ = true;
        return true;
    }

private:
    static OVERLAPPED lock_place() {
        OVERLAPPED where{};
        where.Offset = 0xFFFFFFFE;
        where.OffsetHigh = 0x7FFFFFFF;
        return where;
    }

    // Let go at once rather than whenever the system gets to it after the close.
    void unlock() {
        if (locked_) {
            locked_ = false;
            OVERLAPPED where = lock_place();
            ::UnlockFileEx(file_, 0, 1, 0, &where);
        }
    }

    bool locked_ = false;

    bool succeeded(bool done) {
        if (!done) {
            error_ = errno_for_windows_error(::GetLastError());
        }
        return done;
    }

    std::shared_ptr<void> signal_block_;  // released last, after the handle closes
    HANDLE file_;
};

// Only a file on a disk counts: a folder is not opened at all, and a device (NUL, CON, COM1, a
// pipe) opens but is refused here. Others may read and write the file meanwhile, as elsewhere;
// only the lock keeps other runs out.
// On failure `error` is the errno counterpart of the reason, or 0 with `kind` saying what the
// name is instead of a file.
HANDLE open_regular(const std::string& path, DWORD access, int& error, const char*& kind) {
    kind = nullptr;
    const std::wstring system = system_path(path);
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = 0;
        kind = "a folder";
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = ::CreateFileW(system.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = errno_for_windows_error(::GetLastError());
        // A device that cannot be opened (CON without a console) is a device all the same.
        if (is_device(path)) {
            error = 0;
            kind = "a device";
        }
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        error = 0;
        kind = "a device";
        return INVALID_HANDLE_VALUE;
    }
    if (!::GetFileInformationByHandle(file, &info)) {
        error = errno_for_windows_error(::GetLastError());
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        error = 0;
        kind = "a folder";
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

int errno_for_windows_error(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NETWORK_ACCESS_DENIED:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
    }
}

std::string windows_error_text(unsigned long error) {
    return std::strerror(errno_for_windows_error(error));
}

FileIdentity identity_from_information(unsigned long volume, unsigned long index_high,
                                       unsigned long index_low, unsigned long size_high,
                                       unsigned long size_low) {
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(volume);
    identity.inode = (static_cast<uint64_t>(index_high) << 32) | static_cast<uint64_t>(index_low);
    identity.length = (static_cast<uint64_t>(size_high) << 32) | static_cast<uint64_t>(size_low);
    return identity;
}

std::optional<std::string> WindowsDriverFiles::find(const std::string& name) {
    if (name.empty()) {
        note_error(ENOENT, name);
        return std::nullopt;
    }
    int error = 0;
    const char* kind = nullptr;
    const HANDLE file = open_regular(name, GENERIC_READ, error, kind);
    if (file == INVALID_HANDLE_VALUE) {
        note_failure(name, error, kind);
        return std::nullopt;
    }
    ::CloseHandle(file);
    // The name as the folder holds it, as elsewhere: the file system matched it regardless of
    // letter case, and the folder's entry has its own.
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(system_path(name).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return name;
    }
    ::FindClose(search);
    return name.substr(0, last_part(name)) + narrow(entry.cFileName);
}

void WindowsDriverFiles::note_failure(const std::string& path, int error, const char* kind) {
    if (kind != nullptr) {
        note_not_regular(path, kind);
    } else {
        note_error(error, path);
    }
}

std::unique_ptr<DriverFile> WindowsDriverFiles::open_read_write(const std::string& path) {
    std::shared_ptr<void> signal_block = block_signals_ ? block_signals_() : nullptr;
    int error = 0;
    const char* kind = nullptr;
    const HANDLE file = open_regular(path, GENERIC_READ | GENERIC_WRITE, error, kind);
    if (file == INVALID_HANDLE_VALUE) {
        note_failure(path, error, kind);
        return nullptr;
    }
    return std::make_unique<WindowsDriverFile>(file, std::move(signal_block));
}

std::unique_ptr<DriverFile> WindowsDriverFiles::open_read_only(const std::string& path) {
    int error = 0;
    const char* kind = nullptr;
    const HANDLE file = open_regular(path, GENERIC_READ, error, kind);
    if (file == INVALID_HANDLE_VALUE) {
        note_failure(path, error, kind);
        return nullptr;
    }
    return std::make_unique<WindowsDriverFile>(file, nullptr);
}

// The file system matches names regardless of letter case itself; the entry's own spelling
// comes from the folder, so that a backup replaced keeps the name it had.
NameStatus WindowsDriverFiles::look_at_exactly(const std::string& name) {
    NameStatus status;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(system_path(name).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const int error = errno_for_windows_error(::GetLastError());
        status.error = error == ENOENT || error == ENOTDIR ? 0 : error;
        return status;
    }
    ::FindClose(search);
    status.path = name.substr(0, last_part(name)) + narrow(entry.cFileName);
    // Opened for no access at all, just to be told what it is; through links, as a write would go.
    const HANDLE file = ::CreateFileW(system_path(status.path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        status.error = errno_for_windows_error(::GetLastError());
        status.kind = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::folder
                                                                               : NameKind::other;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    if (disk && ::GetFileInformationByHandle(file, &info)) {
        status.identity =
            identity_from_information(info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                      info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow);
        status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::folder
                                                                              : NameKind::regular;
    } else {
        status.kind = NameKind::other;
    }
    ::CloseHandle(file);
    return status;
}

std::unique_ptr<DriverFile> WindowsDriverFiles::create_new(const std::string& path,
                                                           uint32_t /*permissions*/) {
    const HANDLE file = ::CreateFileW(system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        note_error(why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS
                       ? EEXIST
                       : errno_for_windows_error(why),
                   path);
        return nullptr;
    }
    return std::make_unique<WindowsDriverFile>(file, nullptr);
}

// Written through, so that the new name is on the disk when the move returns.
bool WindowsDriverFiles::rename_over(const std::string& from, const std::string& to) {
    if (::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        note_error(errno_for_windows_error(::GetLastError()), to);
        return false;
    }
    return true;
}

bool WindowsDriverFiles::remove(const std::string& path) {
    if (::DeleteFileW(system_path(path).c_str()) == 0) {
        note_error(errno_for_windows_error(::GetLastError()), path);
        return false;
    }
    return true;
}

// The move was written through; a folder itself cannot be flushed here.
bool WindowsDriverFiles::flush_folder(const std::string& /*path*/) {
    return true;
}

std::vector<std::string> WindowsDriverFiles::folder_names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(system_path(folder + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(narrow(entry.cFileName));
    } while (::FindNextFileW(search, &entry) != 0);
    ::FindClose(search);
    return names;
}

uint64_t WindowsDriverFiles::process_id() const {
    return ::GetCurrentProcessId();
}

// A process that may not be asked about is there all the same.
bool WindowsDriverFiles::process_running(uint64_t id) const {
    if (id == 0 || id > std::numeric_limits<DWORD>::max()) {
        return false;
    }
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

}  // namespace kormix
