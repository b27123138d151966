#include "platform/process_start.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_console.h"

namespace kormix {

namespace {

// A standard stream the caller left closed has no handle behind its number.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) {
            continue;
        }
        if (fd == 1) {
            standard_output_closed_at_start = true;
        }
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

}  // namespace kormix
