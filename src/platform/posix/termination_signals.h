#pragma once

#include <csignal>
#include <memory>

#include "console/driver_save_notes.h"

namespace kormix {

// Every signal whose default is to end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL and the real-time
// signals, not the faults of the program itself) ends the run at once: the terminal gets its own
// mode and colours back and the program exits with status 128 + the signal number. Nothing
// reaches the driver file before the save, so an end before it says on standard error that the
// file was not changed.
// SIGTSTP gives the terminal its own mode back before the program stops, and SIGCONT takes the
// key wait's mode again.
void end_run_on_termination_signals();

// Holds the termination signals off while it lives, so that a write it covers is never cut in
// half; a signal that arrives meanwhile acts as soon as the hold is released.
class TerminationSignalHold {
public:
    // With `job_control_stops`, the stops (SIGTSTP, SIGTTIN, SIGTTOU) wait as well.
    explicit TerminationSignalHold(bool job_control_stops = false);
    ~TerminationSignalHold() { release(); }
    TerminationSignalHold(const TerminationSignalHold&) = delete;
    TerminationSignalHold& operator=(const TerminationSignalHold&) = delete;

    void release();

private:
    sigset_t previous_;
    bool held_ = false;
};

// A hold that lasts as long as the pointer does, for whoever must not be cut off meanwhile.
std::shared_ptr<void> hold_termination_signals();
// The save's hold: no end and no stop until it is over, so that no other run can come between
// its check of the file and its write while this one is stopped.
std::shared_ptr<void> hold_save_signals();

}  // namespace kormix
