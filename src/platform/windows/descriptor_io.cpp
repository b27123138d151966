#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/windows/windows_console_control.h"
#include "platform/windows/windows_driver_files.h"
#include "platform/windows/windows_text.h"

namespace kormix::descriptor_io {

int open_read_write(const char* path) {
    return ::_wopen(wide(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
}

bool examine(int fd, bool& regular, uint64_t& size) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) {
        return false;
    }
    regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool identity(int fd, FileIdentity& identity) {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &info)) {
        errno = EBADF;
        return false;
    }
    identity = identity_from_information(info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                         info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow);
    return true;
}

// Seeks and then reads, so the descriptor's position moves and a later read_some continues from
// there.
long read_some_at(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return ::_read(fd, buffer, static_cast<unsigned>(length));
}

// Without LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder. The zeroed OVERLAPPED
// starts the range at byte 0.
bool lock(int fd) {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED whole{};
    if (file == INVALID_HANDLE_VALUE ||
        !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        errno = EACCES;
        return false;
    }
    return true;
}

void unlock(int fd) {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED whole{};
    if (file != INVALID_HANDLE_VALUE) {
        ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
}

std::shared_ptr<void> block_signals() {
    return defer_console_control();
}

long read_some(int fd, uint8_t* buffer, size_t length) {
    return ::_read(fd, buffer, static_cast<unsigned>(length));
}

long write_some_at(int fd, const uint8_t* buffer, size_t length, uint64_t offset) {
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return -1;
    }
    return ::_write(fd, buffer, static_cast<unsigned>(length));
}

bool flush_to_disk(int fd) {
    return ::_commit(fd) == 0;
}

int close(int fd) {
    return ::_close(fd);
}

}  // namespace kormix::descriptor_io
