#include "console/driver_save_notes.h"

#include <atomic>

namespace kormix {

namespace {

// Lock-free, so a signal handler or a console control thread may read them.
std::atomic<bool> driver_file_saved{false};
std::atomic<bool> driver_save_begun{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void note_driver_file_saved() {
    driver_file_saved = true;
}

void note_driver_save_begun() {
    driver_save_begun = true;
}

const char* driver_outcome_message() {
    if (driver_file_saved.load()) {
        return driver_saved_message;
    }
    return driver_save_begun.load() ? nullptr : driver_not_changed_message;
}

}  // namespace kormix
