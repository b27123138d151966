#include "platform/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/posix_io.h"

namespace kormix {

namespace {

bool closed[3] = {};

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        closed[fd] = true;
        // The lowest free number is taken, which is this one: the ones below are open. Were it
        // another all the same, it is moved to this one; a failed open leaves it closed.
        const int null = retry_interrupted([] { return ::open("/dev/null", O_RDWR | O_NOCTTY); });
        if (null > fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace

void prepare_process() {
    open_standard_descriptors();
    ::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool closed_at_start(int fd) {
    return fd >= 0 && fd <= STDERR_FILENO && closed[fd];
}

}  // namespace kormix
