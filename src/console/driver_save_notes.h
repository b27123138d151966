#pragma once

namespace kormix {

// What an end of the run from outside (a signal, or a console's Ctrl-C or close) says about the
// driver file. The run takes the notes; each platform's handler for an end from outside reads
// them (safe in a signal handler) and tells them.

// From now on an end from outside says on standard error that the driver file was saved first.
void note_driver_file_saved();

// From now on the driver file may be changed: an end from outside no longer says it was not.
void note_driver_save_begun();

// What the handler says: the saved line, the not-changed line, or nothing while a save that has
// begun may have changed the file.
const char* driver_outcome_message();

constexpr const char driver_saved_message[] =
    "The driver file was saved before the program ended.\n";
constexpr const char driver_not_changed_message[] = "The driver file was not changed.\n";

}  // namespace kormix
