#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace kormix {

// What a run that finds the driver being changed by another run does: stops (the default), or
// waits for that run to finish, for ever or at most `seconds`.
struct LockWait {
    bool wait = false;
    std::optional<double> seconds;  // none: for ever

    // Tries `attempt` until it succeeds or the wait is over (at once, when there is none), a
    // little longer between tries each time; whether it succeeded.
    template <typename Attempt>
    bool until(Attempt attempt) const;
};

// What the command line changes in the steps of a run, parsed into it whole and held by the run
// state, so that an option reaches the step that uses it with nothing copied on the way. The
// defaults are the plain dialogue.
struct RunOptions {
    std::optional<std::string> driver;  // the operand: the answer to the name question, not read
    bool dry_run = false;  // opened read-only, no save and no resident update: a list of changes
    bool backup = false;   // the whole file saved beside it (NAME.BAK) before the save
    LockWait wait;         // the driver waited for while another run changes it
};

template <typename Attempt>
bool LockWait::until(Attempt attempt) const {
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    std::chrono::milliseconds pause(10);
    for (;;) {
        if (attempt()) {
            return true;
        }
        const auto waited = std::chrono::duration<double>(clock::now() - start).count();
        if (!wait || (seconds && waited >= *seconds)) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

}  // namespace kormix
