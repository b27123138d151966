#pragma once

#include <termios.h>

namespace kormix::terminal_restore {

// What the program has changed on its terminal, kept where a signal handler can reach it, so that
// an end by signal puts the terminal back as the program found it. Process-wide by nature: a
// handler has no other way to find it.

// From now on our colours may be in force on `fd`.
void note_colors(int fd);
// `fd` is about to leave its own mode for a key wait; `before` is that mode.
void note_key_mode(int fd, const termios& before);
// The terminal has its own mode back.
void note_key_mode_left();

// Restores the terminal's mode if a key wait changed it, then its colours, and starts a fresh
// row, since the run was cut off in the middle of one. Async-signal-safe.
void restore_after_signal();

}  // namespace kormix::terminal_restore
