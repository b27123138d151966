/*
 * Converts text in two passes: the first call, given no buffer, only returns the length needed,
 * and the second fills a string of that size.
 */
#include "platform/windows/windows_text.h"

#include <windows.h>

namespace kormix {

std::wstring wide(const std::string& text) {
    // The system call treats an input length of 0 as an error.
    if (text.empty()) {
        return {};
    }
    // The explicit size leaves the terminator uncounted: "é", two bytes, gives length 1.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                          length);
    return converted;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    // Counts bytes, not characters: "€", one UTF-16 unit, gives 3.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                          length, nullptr, nullptr);
    return converted;
}

}  // namespace kormix
