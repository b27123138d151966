#include "image/windows_driver_files.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace kormix {

namespace {

// The largest piece handed to one ReadFile or WriteFile, whose counts are 32 bits.
constexpr size_t largest_transfer = std::numeric_limits<DWORD>::max() / 2;

// The hold lives while the file is open and goes right after the close.
class WindowsDriverFile : public DriverFile {
public:
    WindowsDriverFile(HANDLE file, std::shared_ptr<void> hold)
        : hold_(std::move(hold)), file_(file) {}
    ~WindowsDriverFile() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file_);
        }
    }

    long read(uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            DWORD got = 0;
            const DWORD asked = static_cast<DWORD>(std::min(length - done, largest_transfer));
            if (!::ReadFile(file_, buffer + done, asked, &got, nullptr)) {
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
                return done > 0 ? static_cast<long>(done) : -1;
            }
            if (put == 0) {
                break;
            }
            done += put;
        }
        return static_cast<long>(done);
    }

    bool sync() override { return ::FlushFileBuffers(file_) != 0; }

    bool close() override {
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        const bool closed = ::CloseHandle(file) != 0;
        hold_.reset();
        return closed;
    }

private:
    std::shared_ptr<void> hold_;  // released last, after the handle closes
    HANDLE file_;
};

// Only a file on a disk counts: a folder does not open without backup semantics, and a device
// (NUL, CON, COM1, a pipe) opens but is refused here. Others may read and write the file
// meanwhile, as elsewhere; nothing is locked.
HANDLE open_regular(const std::string& path, DWORD access) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

std::optional<std::string> WindowsDriverFiles::find(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const HANDLE file = open_regular(name, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    ::CloseHandle(file);
    return name;
}

std::unique_ptr<DriverFile> WindowsDriverFiles::open_read_write(const std::string& path) {
    std::shared_ptr<void> hold = hold_ ? hold_() : nullptr;
    const HANDLE file = open_regular(path, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::make_unique<WindowsDriverFile>(file, std::move(hold));
}

}  // namespace kormix
