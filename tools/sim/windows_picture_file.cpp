/*
 * Identifies files and writes the finished picture through Win32 handles. Both identity_of and
 * write_picture_file get a file's identity from an open handle by identity_of_handle, so the two
 * can be compared. The picture's target is opened with its contents intact, compared with the
 * driver and memory files, and only then cut to nothing and written.
 */
#include <windows.h>

#include <algorithm>

#include "picture_file.h"
#include "platform/windows/windows_driver_files.h"

namespace kormix {

namespace {

// Volume serial number and file index together tell files apart, so two hard links to one file
// give the same identity. `identity` is left alone on failure.
bool identity_of_handle(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = identity_from_information(info.dwVolumeSerialNumber, info.nFileIndexHigh,
                                         info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow);
    return true;
}

std::string failure(const std::string& path, const std::string& reason) {
    return "cannot write the picture " + path + ": " + reason;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
    // Access 0 asks only for the file's information, not for its data, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well.
    const HANDLE file =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FileIdentity identity;
    const bool known = identity_of_handle(file, identity);
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return identity;
}

bool write_picture_file(const std::string& path, const std::string& picture,
                        const FileIdentity* driver, const FileIdentity* memory,
                        std::string& problem) {
    // OPEN_ALWAYS makes a missing file but does not empty an existing one, which CREATE_ALWAYS
    // would do before the comparison below.
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = failure(path, windows_error_text(::GetLastError()));
        return false;
    }
    FileIdentity target;
    // Devices such as NUL and pipes can be opened by name too, but are not of the disk type.
    if (::GetFileType(file) != FILE_TYPE_DISK || !identity_of_handle(file, target)) {
        ::CloseHandle(file);
        problem = failure(path, "not a regular file");
        return false;
    }
    const bool is_driver = driver != nullptr && target.same_file(*driver);
    if (is_driver || (memory != nullptr && target.same_file(*memory))) {
        ::CloseHandle(file);
        problem =
            failure(path, std::string("it is the ") + (is_driver ? "driver" : "memory") + " file");
        return false;
    }
    // The position of a newly opened handle is 0, so setting the end here empties the file.
    bool written = ::SetEndOfFile(file) != 0;
    size_t done = 0;
    while (written && done < picture.size()) {
        DWORD put = 0;
        // At most 1 MiB per call, which also fits a DWORD: 2,500,000 bytes go as 1,048,576 twice
        // and then 402,848.
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(picture.size() - done, 1 << 20));
        written = ::WriteFile(file, picture.data() + done, asked, &put, nullptr) != 0 && put > 0;
        done += put;
    }
    // The error is read before CloseHandle, which could replace it.
    if (!written) {
        problem = failure(path, windows_error_text(::GetLastError()));
    }
    if (!::CloseHandle(file) && written) {
        problem = failure(path, windows_error_text(::GetLastError()));
        written = false;
    }
    return written;
}

}  // namespace kormix
