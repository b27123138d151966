#pragma once

#include <csignal>
#include <memory>

#include "console/driver_save_notes.h"

namespace kormix {

// Every signal whose default is to end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL and the real-time
// signals, not the faults of the program itself) ends the run at once: the terminal gets its own
// mode and colours back and the program exits with status 128 + the signal number. Nothing
// reaches the driver file before the save, so a signal before it says on standard error that
// the file was not changed.
// SIGTSTP gives the terminal its own mode back before the program stops, and SIGCONT takes the
// key wait's mode again.
void end_run_on_termination_signals();

// Blocks the termination signals (the signal mask) while it lives, so that a write it covers is
// never cut in half; a signal that arrives meanwhile is delivered as soon as they are unblocked.
class TerminationSignalBlock {
public:
    // With `job_control_stops`, the stops (SIGTSTP, SIGTTIN, SIGTTOU) wait as well.
    explicit TerminationSignalBlock(bool job_control_stops = false);
    ~TerminationSignalBlock() { release(); }
    TerminationSignalBlock(const TerminationSignalBlock&) = delete;
    TerminationSignalBlock& operator=(const TerminationSignalBlock&) = delete;

    void release();

private:
    sigset_t previous_;
    bool blocked_ = false;
};

// The termination signals blocked for as long as the pointer lives, for whoever must not be cut
// off meanwhile.
std::shared_ptr<void> block_termination_signals();
// The save's signal block: no termination signal and no job-control stop until it is over, so
// that no other run can come between its check of the file and its write while this one is
// stopped.
std::shared_ptr<void> block_save_signals();

}  // namespace kormix
