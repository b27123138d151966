#include "platform/process_start.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it takes.
#include <shellapi.h>

#include "platform/windows/windows_console.h"
#include "platform/windows/windows_text.h"

namespace kormix {

namespace {

bool closed[3] = {};

// A standard stream the caller left closed has no handle behind its number.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) {
            continue;
        }
        closed[fd] = true;
        const int null = _open("NUL", _O_RDWR | _O_BINARY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
}

}  // namespace

void prepare_process() {
    open_standard_descriptors();
    use_binary_standard_streams();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* const words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(narrow(words[i]));
    }
    ::LocalFree(words);
    return arguments;
}

bool closed_at_start(int fd) {
    return fd >= 0 && fd <= 2 && closed[fd];
}

}  // namespace kormix
