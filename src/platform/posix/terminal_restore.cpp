#include "platform/posix/terminal_restore.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/posix_io.h"

namespace kormix::terminal_restore {

namespace {

constexpr sig_atomic_t no_descriptor = -1;
volatile sig_atomic_t color_fd = no_descriptor;
volatile sig_atomic_t key_mode_fd = no_descriptor;
// Lock-free, so that a handler may read it as it may a sig_atomic_t.
std::atomic<bool> key_mode_wanted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
termios key_mode_before{};
termios key_mode_during{};

void set_mode(int fd, const termios& mode) {
    retry_interrupted([&] { return ::tcsetattr(fd, TCSANOW, &mode); });
}

}  // namespace

void note_colors(int fd) {
    color_fd = fd;
}

void note_key_mode(int fd, const termios& before, const termios& key_mode) {
    key_mode_before = before;
    key_mode_during = key_mode;
    // The saved modes must be complete before a handler can see that they are to be used.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    key_mode_fd = fd;
    key_mode_wanted = true;
}

void note_key_mode_ending() {
    key_mode_wanted = false;
}

void note_key_mode_left() {
    key_mode_wanted = false;
    key_mode_fd = no_descriptor;
}

void leave_key_mode_for_stop() {
    const int fd = key_mode_fd;
    if (fd >= 0) {
        set_mode(fd, key_mode_before);
    }
}

void resume_key_mode() {
    const int fd = key_mode_fd;
    if (fd < 0 || !key_mode_wanted) {
        return;
    }
    // In the background a change of mode would only stop the program again; a terminal that is
    // not the controlling one has no foreground to be in.
    const pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0 || foreground == ::getpgrp()) {
        set_mode(fd, key_mode_during);
    }
}

void restore_after_signal() {
    const int key_fd = key_mode_fd;
    if (key_fd >= 0) {
        set_mode(key_fd, key_mode_before);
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
