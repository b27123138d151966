#pragma once

#include <cstdint>
#include <memory>

#include "console/driver_save_notes.h"

namespace kormix {

// Ctrl-C, Ctrl-Break and the closing of the console (or logoff, or shutdown) end the run at
// once: the console gets its own colours back, a fresh row is started, and the program exits with
// 128 + the number of the matching signal, as on other systems: 130 for Ctrl-C, 149 for
// Ctrl-Break, 129 when the console goes away. Nothing reaches the driver file before the save, so
// one during the dialogue leaves it as it was; one during the save waits for the save.
// Standard error then tells what became of the driver file, as driver_save_notes.h has it.
void end_run_on_console_control();

// The exit status for a console control event; -1 for an event that does not end the run.
int status_for_console_control(unsigned long event);

// What the handler does for `event`: waits while the handler is deferred, puts the console's
// colours back, then calls `end` with the status (which, in the program, does not return).
void end_run_for_console_control(unsigned long event, void (*end)(int status));

// From now on our colours may be in force on `console`, whose own attribute is `original`.
void note_console_colors(void* console, uint16_t original);

// Defers the console control handler for as long as the pointer lives: a Ctrl-C or console close
// meanwhile waits until it is gone, so a save is never cut between write and close.
std::shared_ptr<void> defer_console_control();

}  // namespace kormix
