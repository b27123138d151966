#include "platform/windows/windows_console_control.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "console/driver_save_notes.h"

namespace kormix {

namespace {

// Windows runs a console control handler on a thread of its own, so deferring it is a lock that
// the handler must take before it may end the process. Recursive, so it may be taken twice.
class ConsoleControlLock {
public:
    ConsoleControlLock() { ::InitializeCriticalSection(&section_); }
    void lock() { ::EnterCriticalSection(&section_); }
    void unlock() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

ConsoleControlLock& console_control_lock() {
    static ConsoleControlLock lock;
    return lock;
}

std::atomic<HANDLE> color_console{nullptr};

// What became of the driver file, on standard error, with the line ends text has here.
void tell_driver_outcome() {
    const char* const outcome = driver_outcome_message();
    if (outcome == nullptr) {
        return;
    }
    std::string text = outcome;
    text.replace(text.size() - 1, 1, "\r\n");
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    if (errors != INVALID_HANDLE_VALUE && errors != nullptr) {
        DWORD written = 0;
        // Nothing more can be done if it fails, so the result is not looked at.
        ::WriteFile(errors, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}
std::atomic<WORD> color_original{0};

BOOL WINAPI on_console_control(DWORD event) {
    if (status_for_console_control(event) < 0) {
        return FALSE;
    }
    // Ends without running anything more of the program, as _exit does elsewhere: the main
    // thread may be anywhere, even inside the runtime's locks.
    end_run_for_console_control(
        event, [](int status) { ::TerminateProcess(::GetCurrentProcess(), status); });
    return TRUE;
}

}  // namespace

int status_for_console_control(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
            return 128 + 2;  // SIGINT
        case CTRL_BREAK_EVENT:
            return 128 + 21;  // SIGBREAK
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return 128 + 1;  // SIGHUP
        default:
            return -1;
    }
}

void end_run_for_console_control(unsigned long event, void (*end)(int status)) {
    ConsoleControlLock& lock = console_control_lock();
    lock.lock();
    const HANDLE console = color_console.load();
    if (console != nullptr) {
        ::SetConsoleTextAttribute(console, color_original.load());
        DWORD written = 0;
        // Nothing more can be done if the console is gone, so the result is not looked at.
        ::WriteFile(console, "\r\n", 2, &written, nullptr);
    }
    tell_driver_outcome();
    end(status_for_console_control(event));
    lock.unlock();
}

void note_console_colors(void* console, uint16_t original) {
    color_original = original;
    color_console = static_cast<HANDLE>(console);
}

void end_run_on_console_control() {
    console_control_lock();  // made now, not first inside the handler
    ::SetConsoleCtrlHandler(on_console_control, TRUE);
}

std::shared_ptr<void> defer_console_control() {
    ConsoleControlLock& lock = console_control_lock();
    lock.lock();
    return std::shared_ptr<void>(
        &lock, [](void* taken) { static_cast<ConsoleControlLock*>(taken)->unlock(); });
}

}  // namespace kormix
