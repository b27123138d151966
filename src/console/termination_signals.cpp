#include "console/termination_signals.h"

#include <unistd.h>

#include "console/terminal_restore.h"

namespace kormix {

namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t termination_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : termination_signals) {
        sigaddset(&set, signal);
    }
    return set;
}

volatile sig_atomic_t driver_save_begun = 0;

extern "C" void end_on_signal(int signal) {
    terminal_restore::restore_after_signal();
    if (driver_save_begun == 0) {
        const ssize_t ignored = ::write(STDERR_FILENO, driver_not_changed_message,
                                        sizeof driver_not_changed_message - 1);
        static_cast<void>(ignored);
    }
    ::_exit(128 + signal);
}

}  // namespace

void end_run_on_termination_signals() {
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    // One end at a time: a second signal waits until the first has ended the program.
    action.sa_mask = termination_signal_set();
    for (const int signal : termination_signals) {
        // A signal the caller ignores stays ignored, as under nohup or in a background job.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void note_driver_save_begun() {
    driver_save_begun = 1;
}

TerminationSignalHold::TerminationSignalHold() {
    const sigset_t set = termination_signal_set();
    held_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
}

std::shared_ptr<void> hold_termination_signals() {
    return std::make_shared<TerminationSignalHold>();
}

void TerminationSignalHold::release() {
    if (held_) {
        held_ = false;
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
}

}  // namespace kormix
