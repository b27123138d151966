#pragma once

namespace kormix {

// What a run ended by a termination signal (or a console's Ctrl-C or close) says about the driver
// file. The run takes the notes; each platform's signal handler (or console control handler)
// reads them (safe in a signal handler) and tells them.

// From now on a signal or console close says on standard error that the driver file was saved
// first.
void note_driver_file_saved();

// From now on the driver file may be changed: a signal or console close no longer says it was
// not.
void note_driver_save_begun();

// What the handler says: the saved line, the not-changed line, or nothing while a save that has
// begun may have changed the file.
const char* driver_outcome_message();

constexpr const char driver_saved_message[] =
    "The driver file was saved before the program ended.\n";
constexpr const char driver_not_changed_message[] = "The driver file was not changed.\n";

}  // namespace kormix
