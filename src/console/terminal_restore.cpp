#include "console/terminal_restore.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kormix::terminal_restore {

namespace {

volatile sig_atomic_t color_fd = -1;
volatile sig_atomic_t key_mode_fd = -1;
termios key_mode_before{};

}  // namespace

void note_colors(int fd) {
    color_fd = fd;
}

void note_key_mode(int fd, const termios& before) {
    key_mode_before = before;
    // The saved mode must be complete before a handler can see that it is to be used.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    key_mode_fd = fd;
}

void note_key_mode_left() {
    key_mode_fd = -1;
}

void restore_after_signal() {
    const int key_fd = key_mode_fd;
    if (key_fd >= 0) {
        while (::tcsetattr(key_fd, TCSANOW, &key_mode_before) != 0 && errno == EINTR) {
        }
    }
    const int out_fd = color_fd;
    if (out_fd >= 0) {
        static const char ending[] = "\x1b[0m\n";
        // Nothing more can be done if the terminal is gone, so the result is not looked at.
        const ssize_t ignored = ::write(out_fd, ending, sizeof ending - 1);
        static_cast<void>(ignored);
    }
}

}  // namespace kormix::terminal_restore
