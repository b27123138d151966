#pragma once

#include <termios.h>

namespace kormix::terminal_restore {

// What the program has changed on its terminal, kept where a signal handler can reach it, so that
// a termination signal puts the terminal back as the program found it. Process-wide by nature: a
// handler has no other way to find it.

// From now on our colours may be in force on `fd`.
void note_colors(int fd);
// `fd` is about to leave its own mode `before` for a key wait in `key_mode`.
void note_key_mode(int fd, const termios& before, const termios& key_mode);
// The key wait is about to give the terminal its own mode back: a continue after a stop must not
// take it again.
void note_key_mode_ending();
// The terminal has its own mode back.
void note_key_mode_left();

// Restores the terminal's mode if a key wait changed it, then its colours, and starts a fresh
// row, since the run was cut off in the middle of one. Async-signal-safe.
void restore_after_signal();

// For a stop in the middle of a key wait: the terminal's own mode while the program is stopped,
// and the key mode again when it goes on, if the program is then in the terminal's foreground.
// Both async-signal-safe.
void leave_key_mode_for_stop();
void resume_key_mode();

}  // namespace kormix::terminal_restore
