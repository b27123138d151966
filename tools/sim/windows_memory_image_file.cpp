#include "windows_memory_image_file.h"

#include <windows.h>

#include "memory/flat_memory.h"

namespace kormix {

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The system's own wording of the last error, without its line break.
std::string because(const std::string& what) {
    const DWORD error = ::GetLastError();
    char text[512] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        return what + ": error " + std::to_string(error);
    }
    return what + ": " + std::string(text, length);
}

}  // namespace

WindowsMemoryImageFile::~WindowsMemoryImageFile() {
    if (file_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(file_));
    }
}

bool WindowsMemoryImageFile::load(std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string name = "memory file " + quoted(path_);
    const HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = because("cannot open " + name + " for reading and writing");
        return false;
    }
    file_ = file;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        problem = name + " is not a regular file";
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        problem = because("cannot examine " + name);
        return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) != FlatMemory::size) {
        problem = name + " holds " + std::to_string(size.QuadPart) + " bytes, not " +
                  std::to_string(FlatMemory::size);
        return false;
    }
    bytes.assign(FlatMemory::size, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                        nullptr)) {
            problem = because("cannot read " + name);
            return false;
        }
        if (got == 0) {
            problem = name + " ended after " + std::to_string(done) + " bytes";
            return false;
        }
        done += got;
    }
    return true;
}

bool WindowsMemoryImageFile::store(const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string what = "cannot write memory file " + quoted(path_) + " back";
    const HANDLE file = static_cast<HANDLE>(file_);
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        problem = because(what);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                         nullptr)) {
            problem = because(what);
            return false;
        }
        if (put == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            problem = because(what);
            return false;
        }
        done += put;
    }
    if (!::FlushFileBuffers(file)) {
        problem = because(what);
        return false;
    }
    file_ = nullptr;
    if (!::CloseHandle(file)) {
        problem = because(what);
        return false;
    }
    return true;
}

}  // namespace kormix
