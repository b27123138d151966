#include "platform/disk_image_services.h"

#include <windows.h>

#include <string>

namespace kormix {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                          length);
    return converted;
}

// An emulator opens its disks sharing no writing with others: an open for writing that shares
// everything is then refused for sharing.
ImageHold hold_of(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? ImageHold::held : ImageHold::unknown;
    }
    ::CloseHandle(file);
    return ImageHold::free;
}

}  // namespace

// No library serves qcow2 here: such an image is refused with the command that converts it.
ImageServices image_services() {
    ImageServices services;
    services.holder = hold_of;
    return services;
}

}  // namespace kormix
