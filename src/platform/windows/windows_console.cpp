#include "platform/windows/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows/windows_driver_files.h"

namespace kormix {

void use_binary_standard_streams() {
    for (const int fd : {0, 1, 2}) {
        _setmode(fd, _O_BINARY);
    }
}

std::unique_ptr<WindowsConsoleColors> WindowsConsoleColors::for_standard_output() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out == INVALID_HANDLE_VALUE || out == nullptr ||
        !::GetConsoleScreenBufferInfo(out, &info)) {
        return nullptr;
    }
    return std::unique_ptr<WindowsConsoleColors>(new WindowsConsoleColors(out, info.wAttributes));
}

void WindowsConsoleColors::set(uint8_t attribute) {
    // The console's attribute word has the PC's bits in its low byte, bit 7 giving a bright
    // background where the PC blinked.
    ::SetConsoleTextAttribute(static_cast<HANDLE>(console_), attribute);
}

void WindowsConsoleColors::restore() {
    ::SetConsoleTextAttribute(static_cast<HANDLE>(console_), original_);
}

namespace {

HANDLE console_input_handle() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || in == nullptr || !::GetConsoleMode(in, &mode)) {
        return nullptr;
    }
    return in;
}

// Shift, Ctrl, Alt and the lock keys alone are no key press, as on the PC.
bool is_modifier(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool standard_input_is_console() {
    return console_input_handle() != nullptr;
}

WindowsConsoleInput::WindowsConsoleInput(ByteSource& source)
    : StreamInput(source), console_(console_input_handle()) {}

void WindowsConsoleInput::wait_key() {
    if (console_ == nullptr || unread_count() != 0 || ended()) {
        StreamInput::wait_key();  // a byte of what was typed ahead, or of a stream
        return;
    }
    before_wait();
    // The console's input events, not its line reading: a key press arrives without Enter and
    // is not echoed. Key releases, such as that of the Enter ending the last answer, are skipped.
    for (;;) {
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!::ReadConsoleInputA(static_cast<HANDLE>(console_), &record, 1, &count)) {
            // The console went away under the run: not an answer, a failure of the input.
            throw InputFailure{windows_error_text(::GetLastError())};
        }
        if (count == 0) {
            mark_ended();
            return;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
            return;
        }
    }
}

}  // namespace kormix
