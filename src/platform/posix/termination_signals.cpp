#include "platform/posix/termination_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/terminal_restore.h"

namespace kormix {

namespace {

// The faults of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
// are left out: blocking them would not keep the program alive.
constexpr int fixed_termination_signals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2,
    SIGALRM,   SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t termination_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : fixed_termination_signals) {
        sigaddset(&set, signal);
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&set, signal);
    }
#endif
    return set;
}

extern "C" void end_on_signal(int signal) {
    terminal_restore::restore_after_signal();
    if (const char* const outcome = driver_outcome_message()) {
        const ssize_t ignored = ::write(STDERR_FILENO, outcome, std::strlen(outcome));
        static_cast<void>(ignored);
    }
    ::_exit(128 + signal);
}

struct sigaction stop_action_of_ours {};

// The terminal is given back while the program is stopped, as any program that changes its mode
// does, and taken again when it goes on.
extern "C" void stop_on_signal(int) {
    const int saved_errno = errno;
    terminal_restore::leave_key_mode_for_stop();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &stop, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);  // stops here until continued
    ::sigaction(SIGTSTP, &stop_action_of_ours, nullptr);
    terminal_restore::resume_key_mode();
    errno = saved_errno;
}

// Continued after a stop that was not ours (SIGSTOP, or a stop signal from elsewhere).
extern "C" void continue_on_signal(int) {
    const int saved_errno = errno;
    terminal_restore::resume_key_mode();
    errno = saved_errno;
}

// Installs `action` for `signal` unless the caller ignores it, as under nohup or in a background
// job: one call that reads the old action as it sets the new one, and a second only when the old
// one has to be put back. The caller blocks the signal meanwhile, so one that arrives between
// the two calls is dropped by the restored SIG_IGN rather than caught.
void take_unless_ignored(int signal, const struct sigaction& action) {
    struct sigaction before {};
    if (::sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
        ::sigaction(signal, &before, nullptr);
    }
}

}  // namespace

void end_run_on_termination_signals() {
    const sigset_t set = termination_signal_set();
    sigset_t previous;
    sigset_t blocked = set;
    sigaddset(&blocked, SIGTSTP);
    const bool blocking = ::sigprocmask(SIG_BLOCK, &blocked, &previous) == 0;
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    // One end at a time: a second signal waits until the first has ended the program.
    action.sa_mask = set;
    for (const int signal : fixed_termination_signals) {
        take_unless_ignored(signal, action);
    }
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        take_unless_ignored(signal, action);
    }
#endif
    // Restarted, so that a stop in the middle of a key wait does not end the wait.
    stop_action_of_ours.sa_handler = stop_on_signal;
    stop_action_of_ours.sa_flags = SA_RESTART;
    sigemptyset(&stop_action_of_ours.sa_mask);
    take_unless_ignored(SIGTSTP, stop_action_of_ours);
    struct sigaction go_on {};
    go_on.sa_handler = continue_on_signal;
    go_on.sa_flags = SA_RESTART;
    sigemptyset(&go_on.sa_mask);
    ::sigaction(SIGCONT, &go_on, nullptr);
    if (blocking) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
}

TerminationSignalBlock::TerminationSignalBlock(bool job_control_stops) {
    sigset_t set = termination_signal_set();
    if (job_control_stops) {
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGTTIN);
        sigaddset(&set, SIGTTOU);
    }
    blocked_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
}

std::shared_ptr<void> block_termination_signals() {
    return std::make_shared<TerminationSignalBlock>();
}

std::shared_ptr<void> block_save_signals() {
    return std::make_shared<TerminationSignalBlock>(true);
}

void TerminationSignalBlock::release() {
    if (blocked_) {
        blocked_ = false;
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
}

}  // namespace kormix
